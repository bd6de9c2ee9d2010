/*
 * Measures how many terminal cells text takes, cuts text to a cell budget, and escapes control
 * characters for display. forEachCharacter walks the UTF-16 text one code point at a time and
 * stops when its callback returns false. width sums ofCharacter over every code point, and left
 * stops at the first visible one that would overflow. ofCharacter gives 0 for control, combining,
 * format and joining Hangul characters, 2 for those in Wide, and 1 otherwise.
 */
#include "common/TextCells.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace TextCells {

namespace {

// Both ends are inclusive. Wide must stay sorted ascending and free of overlaps, because
// ofCharacter finds ranges by binary search.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters a terminal draws two cells wide: East Asian Wide and Fullwidth,
// and the emoji shown as pictures by default.
constexpr Range Wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Calls `take(character, start, length)` for each code point of `text`.
template <typename Take> void forEachCharacter(const QString& text, Take take) {
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text.at(i);
        // A high surrogate followed by a low one forms one code point of length 2; an unpaired
        // surrogate is passed on as its own 16-bit value with length 1.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!take(QChar::surrogateToUcs4(unit, text.at(i + 1)), i, 2)) {
                return;
            }
            i += 2;
        } else {
            if (!take(char32_t(unit.unicode()), i, 1)) {
                return;
            }
            ++i;
        }
    }
}

} // namespace

int ofCharacter(char32_t character) {
    // Tab, newline and the other C0 codes, DEL and the C1 block all count as 0 cells.
    if (character == 0 || character < 0x20 || (character >= 0x7F && character < 0xA0)) {
        return 0; // control characters draw nothing
    }
    switch (QChar::category(character)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        break;
    }
    if (character >= 0x1160 && character <= 0x11FF) {
        return 0; // Hangul vowels and final consonants join the syllable before them
    }
    // lower_bound finds the first range whose last is not below the character, and the character
    // is wide only if that range also starts at or before it. For 0x4E2D this finds {0x4E00,
    // 0x9FFF} and gives 2; for 'A' (0x41) it finds {0x1100, 0x115F}, which starts later, and gives
    // 1.
    const auto* end = std::end(Wide);
    const auto* range = std::lower_bound(std::begin(Wide), end, character,
                                         [](const Range& r, char32_t c) { return r.last < c; });
    return range != end && range->first <= character ? 2 : 1;
}

int width(const QString& text) {
    int cells = 0;
    // Always returns true, so every code point is counted; for example "A" followed by a wide
    // character gives 3.
    forEachCharacter(text, [&cells](char32_t character, qsizetype, qsizetype) {
        cells += ofCharacter(character);
        return true;
    });
    return cells;
}

QString left(const QString& text, int cells) {
    int used = 0;
    qsizetype end = 0;
    forEachCharacter(text, [&](char32_t character, qsizetype start, qsizetype length) {
        const int own = ofCharacter(character);
        // Only a visible character can exceed the budget, so zero-width marks after the last
        // character that fits are kept with it. With cells 1, "AB" gives "A", and a wide character
        // first gives the empty text.
        if (own > 0 && used + own > cells) {
            return false;
        }
        if (own == 0 && end < start) {
            return false; // the mark's character was left out
        }
        used += own;
        end = start + length;
        return true;
    });
    // end always falls on a code point boundary, so a surrogate pair is never split.
    return text.left(end);
}

// Works per UTF-16 unit: a doubled backslash keeps the output unambiguous, common controls get
// their letter escapes, and any other control becomes three-digit octal escapes of its UTF-8
// bytes.
QString escaped(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        if (!control && code != u'\\') {
            shown.append(c);
            continue;
        }
        switch (code) {
        case u'\\':
            shown += QStringLiteral("\\\\");
            break;
        case u'\a':
            shown += QStringLiteral("\\a");
            break;
        case u'\b':
            shown += QStringLiteral("\\b");
            break;
        case u'\t':
            shown += QStringLiteral("\\t");
            break;
        case u'\n':
            shown += QStringLiteral("\\n");
            break;
        case u'\v':
            shown += QStringLiteral("\\v");
            break;
        case u'\f':
            shown += QStringLiteral("\\f");
            break;
        case u'\r':
            shown += QStringLiteral("\\r");
            break;
        default:
            // For example, 0x01 becomes "\001", and 0x85 encodes as bytes 0xC2 0x85, so it becomes
            // "\302\205".
            for (const char byte : QString(c).toUtf8()) {
                // The cast to quint8 keeps bytes of 0x80 and above positive where char is signed;
                // the number is padded to three octal digits with zeros.
                shown += QStringLiteral("\\%1").arg(uint(quint8(byte)), 3, 8, QLatin1Char('0'));
            }
            break;
        }
    }
    return shown;
}

} // namespace TextCells

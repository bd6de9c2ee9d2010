/*
 * Turns a bitrate text into a 16-bit whole number by the classic rules. ParseKbps strips "kbps"
 * and outer spaces, then leadingNumber picks &H, &O or decimal reading, and the result is rounded
 * and range-checked. Every overflow, of 32 bits, of a double or of the 16-bit range, throws
 * AppError(ErrNo::Overflow).
 */
#include "convert/ParseKbps.h"

#include "system/AppError.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Bit {

namespace {

bool isSkipped(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Hexadecimal and octal literals are 16-bit when they fit in four hex digits
// (&HFFFF is -1) and 32-bit otherwise (&HFFFFFFFF is -1 too); longer overflows.
double radixNumber(const QString& digits, int radix) {
    quint64 value = 0;
    for (QChar c : digits) {
        bool valid = false;
        const int digit = QString(c).toInt(&valid, radix);
        // A character that is not a digit in this radix, or a sign, ends the number without error,
        // so "&H1G" gives 1 and "&H" gives 0.
        if (!valid || c == QLatin1Char('+') || c == QLatin1Char('-')) {
            break;
        }
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull) {
            throw AppError(ErrNo::Overflow);
        }
    }
    // Reinterpreted, not converted: &HFFFF is 65535 and becomes -1, and &H8000 becomes -32768,
    // while &H10000 is 65536 and stays 65536 as a 32-bit value.
    if (value <= 0xFFFF) {
        return static_cast<qint16>(static_cast<quint16>(value));
    }
    return static_cast<qint32>(static_cast<quint32>(value));
}

// Reads sign, digits, '.', digits and an exponent whose letter is E or D.
double decimalNumber(const QString& s) {
    QString number;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        number += s[i++];
    }
    while (i < n && isDigit(s[i])) {
        number += s[i++];
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        number += s[i++];
        while (i < n && isDigit(s[i])) {
            number += s[i++];
        }
    }
    // strtod does not know D, so the exponent is rewritten with e: "1D3" becomes "1e3", which is
    // 1000. An exponent letter without digits is dropped, so "1E" reads as 1.
    if (i < n && QStringLiteral("EeDd").contains(s[i])) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) {
            exponent += s[j++];
        }
        const qsizetype firstDigit = j;
        while (j < n && isDigit(s[j])) {
            exponent += s[j++];
        }
        if (j > firstDigit) {
            number += exponent;
        }
    }
    const QByteArray latin = number.toLatin1();
    // An empty or sign-only text gives strtod nothing to read, and so 0. A value too large for a
    // double comes back infinite and is thrown as overflow.
    const double value = std::strtod(latin.constData(), nullptr);
    if (std::isinf(value)) {
        throw AppError(ErrNo::Overflow);
    }
    return value;
}

} // namespace

double leadingNumber(const QString& text) {
    QString s;
    // Blanks are removed everywhere, not just at the ends, so "1 2 8" reads as 128.
    for (QChar c : text) {
        if (!isSkipped(c)) {
            s += c;
        }
    }
    if (s.size() >= 2 && s[0] == QLatin1Char('&')) {
        const QChar prefix = s[1].toUpper();
        if (prefix == QLatin1Char('H')) {
            return radixNumber(s.mid(2), 16);
        }
        if (prefix == QLatin1Char('O')) {
            return radixNumber(s.mid(2), 8);
        }
    }
    return decimalNumber(s);
}

qint16 ParseKbps(const QString& text) {
    QString s = text;
    s.remove(QStringLiteral("kbps"), Qt::CaseInsensitive);
    while (s.startsWith(QLatin1Char(' '))) {
        s.remove(0, 1);
    }
    while (s.endsWith(QLatin1Char(' '))) {
        s.chop(1);
    }
    // Halves go to even in the default rounding mode: 128.5 gives 128 and 129.5 gives 130. The
    // range check comes after rounding, so 32767.5 becomes 32768 and throws.
    const double rounded = std::nearbyint(leadingNumber(s));
    if (!(rounded >= std::numeric_limits<qint16>::min() &&
          rounded <= std::numeric_limits<qint16>::max())) {
        throw AppError(ErrNo::Overflow);
    }
    return static_cast<qint16>(rounded);
}

} // namespace Bit

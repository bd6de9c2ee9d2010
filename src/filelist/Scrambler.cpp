/*
 * Runs both directions of the repeating-key shift through one loop, with the direction given by
 * the lambda passed in.
 */
#include "filelist/Scrambler.h"

#include "common/EventPump.h"

#include <QFile>

namespace Scrambler {

namespace {

constexpr int Wrap = 255;

template <typename Shift>
QByteArray shiftCodes(const QByteArray& codes, const QByteArray& key, Shift shift) {
    QByteArray result;
    // With an empty key the codes come back unchanged.
    if (key.isEmpty()) {
        return codes;
    }
    result.reserve(codes.size());
    EventPump events;
    qsizetype keyPos = 0;
    for (const char c : codes) {
        events.pump();
        const int code = static_cast<unsigned char>(c);
        const int keyCode = static_cast<unsigned char>(key.at(keyPos));
        // The key position advances once per code and wraps, so a three-character key shifts codes
        // by its first, second, third, first, ... codes.
        keyPos = (keyPos + 1) % key.size();
        result.append(static_cast<char>(shift(code, keyCode)));
    }
    return result;
}

} // namespace

QByteArray ScrambleCodes(const QByteArray& codes, const QByteArray& key) {
    return shiftCodes(codes, key, [](int c, int k) {
        const int v = c + k;
        // For example, code 200 with key code 100 gives 300, which wraps to 45. Unscrambling gives
        // 45 - 100 = -55, and -55 + 255 = 200.
        return v > Wrap ? v - Wrap : v;
    });
}

QByteArray UnscrambleCodes(const QByteArray& codes, const QByteArray& key) {
    return shiftCodes(codes, key, [](int c, int k) {
        const int v = c - k;
        return v < 1 ? v + Wrap : v;
    });
}

QString ScrambleText(const QString& text, const QString& key) {
    return QString::fromLatin1(ScrambleCodes(QFile::encodeName(text), key.toLatin1()));
}

QString UnscrambleText(const QString& scrambled, const QString& key) {
    return QFile::decodeName(UnscrambleCodes(scrambled.toLatin1(), key.toLatin1()));
}

} // namespace Scrambler

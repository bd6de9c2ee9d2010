#pragma once

#include <QByteArray>
#include <QString>

// The character-shift scrambler of the stored sample list. Each code is shifted
// by the code of the key character at its position (the key repeats); sums above
// 255 wrap by 255, not 256, so every code 1..255 comes back exactly. Both
// directions let window events run as they go.
namespace Scrambler {

// The key of the stored sample list.
inline const QString SampleKey = QStringLiteral("quillpen");

// The shift on raw codes 1..255.
QByteArray ScrambleCodes(const QByteArray& codes, const QByteArray& key);
QByteArray UnscrambleCodes(const QByteArray& codes, const QByteArray& key);

// The shift on a path text: the text's 8-bit file-name encoding (UTF-8) is
// scrambled, and the result holds one character per code (1..255), so any path
// survives the trip through the settings store. The key is taken as Latin-1.
QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& scrambled, const QString& key);

} // namespace Scrambler

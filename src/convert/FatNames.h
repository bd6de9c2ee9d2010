#pragma once

#include <QString>

// Names a FAT or exFAT file system takes, for results written to a card or a
// stick that a car radio or a player reads.
namespace FatNames {

// The longest name such a file system takes, in UTF-16 code units.
constexpr int MaxLength = 255;

// `stem` + `ending` as such a file system takes it: each character it refuses
// (" * / : < > ? \ | and the control characters U+0000 to U+001F) becomes '_',
// the stem is cut (never inside a surrogate pair) so that the whole name is at
// most MaxLength code units with `ending` kept, trailing dots and spaces of the
// whole name go, and a name left empty becomes "_". `ending` (".mp3",
// " (2).mp3") is taken as it is; a folder's name has none.
QString name(const QString& stem, const QString& ending = QString());

// The case-folded text two names compare by on such a file system, which
// takes "A.mp3" and "a.mp3" for one name.
QString folded(const QString& path);

} // namespace FatNames

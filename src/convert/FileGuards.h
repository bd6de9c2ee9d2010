#pragma once

#include <QString>
#include <QStringList>

// Guards about one file, taken before any tool touches it, by the window's
// batch and by `tessarine --convert` alike.
namespace FileGuards {

// Why the file cannot be converted because of what stands at its paths: a
// FIFO, a device or a socket as the source ("not a regular file") or at the
// output path ("not a regular file: <output>"), which no tool may open and
// wait on. Empty when both are fine (or missing, which is told elsewhere).
QString notRegular(const QString& source, const QString& output);

// The mark of a result made by this program, in the window or by
// `tessarine --convert`: a TXXX frame of its own in the result's ID3v2 tag
// (description markDescription(), text markText()), written by the tag step;
// it survives later tag edits (taggers keep frames they do not know).
QString markDescription();
QString markText();

// True when the file at the path is a regular file whose ID3v2 tag carries the
// mark.
bool carriesMark(const QString& path);

// Why `--convert` keeps the file at the output path: it is not a result of
// this program ("kept: song.mp3 is not a result of this program; --overwrite
// replaces it"). Empty when nothing is there, it carries the mark, or the user
// asked to replace it (`overwrite`).
QString keptAsNotOurs(const QString& output, bool overwrite);

} // namespace FileGuards

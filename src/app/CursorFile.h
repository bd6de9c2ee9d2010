#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

// Pointer picture files (.cur and .ico): the picture and, for .cur, its hot spot.
namespace CursorFile {

// Loads a pointer from a .cur or .ico file. A .cur file's hot spot is honoured;
// an .ico gets its centre. Throws AppError 75 when the file cannot be read and
// 481 ("Invalid picture") when it holds no pointer picture.
QCursor loadPointer(const QString& path);

// Encodes a 32-bit picture as a .cur (with hot spot) or .ico file.
QByteArray encodeCursor(const QImage& image, QPoint hotSpot);
QByteArray encodeIcon(const QImage& image);

} // namespace CursorFile

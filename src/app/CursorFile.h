#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

// Pointer picture files (.cur and .ico): the picture and, for .cur, its hot spot.
namespace CursorFile {

// Loads a pointer from a .cur or .ico file; nothing when the file is missing or
// unreadable. A .cur file's hot spot is honoured; an .ico gets its centre.
std::optional<QCursor> load(const QString& path);

// Encodes a 32-bit picture as a .cur (with hot spot) or .ico file.
QByteArray encodeCursor(const QImage& image, QPoint hotSpot);
QByteArray encodeIcon(const QImage& image);

} // namespace CursorFile

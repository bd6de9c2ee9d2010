#pragma once

#include <QImage>
#include <QPoint>

// The program's own pictures, drawn in code: the window icon, the hand pointer
// written to "HAND-M.CUR" and the drag pointer written to "drag.ico".
namespace Artwork {

QImage programIcon(int size);

QImage handPointer();               // 32 x 32
constexpr QPoint HandHotSpot{9, 1}; // the tip of the pointing finger

QImage dragPointer(); // 32 x 32, an up-and-down arrow

} // namespace Artwork

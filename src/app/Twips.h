#pragma once

#include <QRect>

// Window measures are kept in twips, as the window was laid out; 15 twips make
// one pixel at 96 dots per inch.
constexpr int TwipsPerPixel = 15;

constexpr int twips(int value) {
    return value / TwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

#pragma once

#include <QString>

// How many columns of a terminal a text takes: a wide character (Chinese,
// Japanese and Korean characters, full-width forms, most emoji) takes two
// cells, a combining mark or a joiner none, any other character one.
namespace TextCells {

// The cells of one character (a Unicode code point).
int ofCharacter(char32_t character);

// The cells of a text.
int width(const QString& text);

// The longest start of `text` that takes at most `cells` cells; a character
// keeps the marks combined with it.
QString left(const QString& text, int cells);

} // namespace TextCells

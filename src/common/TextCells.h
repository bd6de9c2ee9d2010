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

// The text as a terminal line may show it: each control character (below 32,
// 127, and 128 to 159) as a backslash escape the way `ls -b` writes it (\a \b
// \t \n \v \f \r, the others as octal bytes of their UTF-8 form: ESC is
// \033, U+009B is \302\233), and a backslash doubled, so no name can move the
// cursor, change the title or split a line, and every name reads back the same.
QString escaped(const QString& text);

} // namespace TextCells

#pragma once

#include <QString>
#include <QtGlobal>

namespace Bit {

// The bitrate number of a bitrate text such as "128 kbps", in three steps:
//  1. every "kbps" removed, in any letter case;
//  2. leading and trailing blanks (spaces only) removed;
//  3. the leading number read by the classic rules (see leadingNumber) and taken
//     to the nearest whole number, halves to even.
// A text that does not start with a number gives 0. Throws AppError 6
// (overflow) when the number lies outside -32768..32767.
qint16 ParseKbps(const QString& text);

// The classic leading-number reading (step 3 of ParseKbps): blanks, tabs and
// line feeds skipped anywhere; then either &H hexadecimal or &O octal digits, or
// a sign, digits, ".", digits and an exponent written with E or D. Reading stops
// at the first character that does not fit; no digits at all give 0. Throws
// AppError 6 when the number is too large for a double or, for &H and &O, for 32 bits.
double leadingNumber(const QString& text);

} // namespace Bit

#pragma once

#include <QString>
#include <QtGlobal>

namespace Bit {

// The bitrate number of a bitrate text such as "128 kbps": every "kbps" removed
// (any letter case), blanks trimmed, then the leading number read by the classic
// rules (blanks, tabs and line feeds skipped anywhere; sign, digits, ".",
// exponent with E or D; &H hexadecimal and &O octal), taken to the nearest whole
// number with halves to even. A text that does not start with a number gives 0.
// Throws AppError 6 (overflow) outside -32768..32767.
qint16 ParseKbps(const QString& text);

// The classic leading-number reading on its own (step 3 above).
double leadingNumber(const QString& text);

} // namespace Bit

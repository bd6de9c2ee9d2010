#pragma once

#include <QString>
#include <QStringList>

// The 18 constant bitrates the program offers, highest first, as the bitrate
// box lists them ("320 kbps" ... "8 kbps").
namespace Bitrates {

const QStringList& choiceTexts();

// The numbers of the choices, highest first (320 ... 8).
QList<int> choiceNumbers();

// The kbps of a text naming one of the choices: "192", "192 kbps", "192kbps"
// (any letter case, blanks around it); 0 for any other text.
int parseChoice(const QString& text);

} // namespace Bitrates

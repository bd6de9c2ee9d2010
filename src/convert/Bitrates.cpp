/*
 * Keeps the bitrate choices as one list of texts and derives both the plain numbers and the
 * parsing of typed text from it, so the three always agree.
 */
#include "convert/Bitrates.h"

#include <QRegularExpression>

namespace Bitrates {

const QStringList& choiceTexts() {
    static const QStringList texts = {"320 kbps", "256 kbps", "224 kbps", "192 kbps", "160 kbps",
                                      "144 kbps", "128 kbps", "112 kbps", "96 kbps",  "80 kbps",
                                      "64 kbps",  "56 kbps",  "48 kbps",  "40 kbps",  "32 kbps",
                                      "24 kbps",  "16 kbps",  "8 kbps"};
    return texts;
}

QList<int> choiceNumbers() {
    QList<int> numbers;
    for (const QString& text : choiceTexts()) {
        // The number is the text before the first space: "320 kbps" gives 320.
        numbers.append(text.section(QLatin1Char(' '), 0, 0).toInt());
    }
    return numbers;
}

int parseChoice(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*([0-9]{1,3})\\s*(kbps)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    const int kbps = match.captured(1).toInt();
    // A well-formed number that is not a choice, such as "100", also gives 0.
    return choiceNumbers().contains(kbps) ? kbps : 0;
}

} // namespace Bitrates

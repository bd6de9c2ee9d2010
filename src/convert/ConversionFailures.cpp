/*
 * Collects one "path: reason" line per failed file and builds the closing message from a count
 * line followed by those lines.
 */
#include "convert/ConversionFailures.h"

#include <algorithm>

void ConversionFailures::add(const QString& inputPath, const QString& reason) {
    lines_.append(inputPath + QStringLiteral(": ") + reason);
}

QString ConversionFailures::summary() const {
    QString done = QStringLiteral("Done.");
    if (lines_.isEmpty()) {
        return done;
    }
    // A file can need attention without having been counted (it was never reached).
    const auto attention = static_cast<int>(lines_.size());
    // With files_ at 5 and 2 lines: "Done. 3 of 5 files converted; 2 need attention."
    const int total = std::max(files_, attention);
    return done + QStringLiteral(" %1 of %2 %3 converted; %4 %5 attention.")
                      .arg(total - attention)
                      .arg(total)
                      .arg(total == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                      .arg(attention)
                      .arg(attention == 1 ? QStringLiteral("needs") : QStringLiteral("need"));
}

QString ConversionFailures::closingMessage() const {
    // With no failures the message is "Done." with nothing appended.
    if (lines_.isEmpty()) {
        return summary();
    }
    return summary() + QStringLiteral("\n\n") + details();
}

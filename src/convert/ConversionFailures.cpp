#include "convert/ConversionFailures.h"

void ConversionFailures::add(const QString& inputPath, const QString& reason) {
    lines_.append(inputPath + QStringLiteral(": ") + reason);
}

QString ConversionFailures::closingMessage() const {
    QString done = QStringLiteral("Done.");
    if (lines_.isEmpty()) {
        return done;
    }
    return done + QStringLiteral("\n\n") + lines_.join(QLatin1Char('\n'));
}

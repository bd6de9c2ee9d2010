#include "convert/window/ConversionFailures.h"

#include <algorithm>

void ConversionFailures::add(const QString& inputPath, const QString& reason) {
    lines_.append(inputPath + QStringLiteral(": ") + reason);
}

void ConversionFailures::addConvertedNotAsAsked(const QString& inputPath, const QString& reason) {
    add(inputPath, reason);
    ++notAsAsked_;
}

QString ConversionFailures::summary() const {
    QString done = QStringLiteral("Done.");
    if (lines_.isEmpty()) {
        return done;
    }
    // A file can need attention without having been counted (it was never reached).
    const auto attention = static_cast<int>(lines_.size()) - notAsAsked_;
    const int total = std::max(files_, static_cast<int>(lines_.size()));
    done += QStringLiteral(" %1 of %2 %3 converted")
                .arg(total - attention)
                .arg(total)
                .arg(total == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (notAsAsked_ > 0) {
        done += QStringLiteral("; %1 at another bitrate").arg(notAsAsked_);
    }
    if (attention > 0) {
        done += QStringLiteral("; %1 %2 attention")
                    .arg(attention)
                    .arg(attention == 1 ? QStringLiteral("needs") : QStringLiteral("need"));
    }
    return done + QLatin1Char('.');
}

QString ConversionFailures::closingMessage() const {
    if (lines_.isEmpty()) {
        return summary();
    }
    return summary() + QStringLiteral("\n\n") + details();
}

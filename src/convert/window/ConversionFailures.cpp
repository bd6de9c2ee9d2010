/*
 * Every recorded outcome is kept in record order and worded only on request. line turns one
 * outcome into a detail line or empty text, and summary, details and closingMessage all filter
 * through it, so an outcome that yields no line is neither shown nor counted. countFile and record
 * are kept apart; summary reconciles the two by taking the larger count as the total.
 */
#include "convert/window/ConversionFailures.h"

#include <QStringList>

#include <algorithm>

void ConversionFailures::record(const FileOutcome& outcome) {
    outcomes_.append(outcome);
}

// Converted gives a line only when tagsNotKept is non-empty, and the line shows the reason. The
// NotAsAsked states read "input: reason". The states that break out of the switch share the "not
// converted" wording after it.
QString ConversionFailures::line(const FileOutcome& outcome) {
    switch (outcome.state) {
    case FileOutcome::State::Converted:
        // Converted as asked, with the tags its result does not hold named.
        return outcome.tagsNotKept.isEmpty()
                   ? QString()
                   : outcome.input + QStringLiteral(": converted; ") + outcome.reason;
    case FileOutcome::State::UpToDate:
    case FileOutcome::State::WouldConvert:
    // A mirror's states: never the window's.
    case FileOutcome::State::Refreshed:
    case FileOutcome::State::WouldRefresh:
    case FileOutcome::State::Removed:
    case FileOutcome::State::WouldRemove:
    case FileOutcome::State::CoverCopied:
    case FileOutcome::State::WouldCopyCover:
        return QString();
    case FileOutcome::State::NotAsAsked:
    case FileOutcome::State::WouldConvertNotAsAsked:
        return outcome.input + QStringLiteral(": ") + outcome.reason;
    case FileOutcome::State::NotConverted:
    case FileOutcome::State::Stopped:
    case FileOutcome::State::LeftOut:
    case FileOutcome::State::NotRemoved:
        break;
    }
    return outcome.input + QStringLiteral(": not converted: ") + outcome.reason;
}

// Only outcomes that give a line are counted, so Converted counts just the files whose tags were
// not kept, which is what summary reports for it.
int ConversionFailures::count(FileOutcome::State state) const {
    return static_cast<int>(
        std::count_if(outcomes_.begin(), outcomes_.end(), [state](const FileOutcome& outcome) {
            return outcome.state == state && !line(outcome).isEmpty();
        }));
}

int ConversionFailures::lineCount() const {
    return static_cast<int>(
        std::count_if(outcomes_.begin(), outcomes_.end(),
                      [](const FileOutcome& outcome) { return !line(outcome).isEmpty(); }));
}

QString ConversionFailures::summary() const {
    QString done = QStringLiteral("Done.");
    const int lines = lineCount();
    if (lines == 0) {
        return done;
    }
    const int notAsAsked = count(FileOutcome::State::NotAsAsked);
    const int tagsNotKept = count(FileOutcome::State::Converted);
    // A file can need attention without having been counted (it was never reached).
    const int attention = lines - notAsAsked - tagsNotKept;
    // With files_ 80 and three NotConverted lines, attention is 3 and total is 80, giving "77 of
    // 80 files converted; 3 need attention". With files_ 2 and three lines, total becomes 3.
    const int total = std::max(files_, lines);
    done += QStringLiteral(" %1 of %2 %3 converted")
                .arg(total - attention)
                .arg(total)
                .arg(total == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (notAsAsked > 0) {
        done += QStringLiteral("; %1 at another bitrate").arg(notAsAsked);
    }
    if (tagsNotKept > 0) {
        done += QStringLiteral("; %1 with tags not kept").arg(tagsNotKept);
    }
    if (attention > 0) {
        done += QStringLiteral("; %1 %2 attention")
                    .arg(attention)
                    .arg(attention == 1 ? QStringLiteral("needs") : QStringLiteral("need"));
    }
    return done + QLatin1Char('.');
}

QString ConversionFailures::details() const {
    QStringList lines;
    for (const FileOutcome& outcome : outcomes_) {
        if (const QString text = line(outcome); !text.isEmpty()) {
            lines.append(text);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// When isEmpty holds, details would be empty, so the summary is "Done." alone, with no blank line
// after it.
QString ConversionFailures::closingMessage() const {
    if (isEmpty()) {
        return summary();
    }
    return summary() + QStringLiteral("\n\n") + details();
}

/*
 * Reports a batch run on a console stream. `begin` starts the clock, `started` and `finished` keep
 * the list of files running and the outcomes so far, and `end` writes the summary. With a column
 * count above 0 the stream gets one live line: it is redrawn on each event and once a second by
 * the timer, using a carriage return and an erase-to-end escape. With 0 columns, each finished
 * file gets its own numbered line instead. The static text builders take all their input as
 * arguments, so the members only gather state and pass it in.
 */
#include "convert/HeadlessOutput.h"

#include "system/MainModule.h"

namespace {

// The words each state prints as, shared by the per-file line and the summary's attention list.
QString stateWords(HeadlessOutcome::State state) {
    switch (state) {
    case HeadlessOutcome::State::Converted:
        return QStringLiteral("converted");
    case HeadlessOutcome::State::UpToDate:
        return QStringLiteral("up to date");
    case HeadlessOutcome::State::NotAsAsked:
        return QStringLiteral("converted, not as asked");
    case HeadlessOutcome::State::NotConverted:
        return QStringLiteral("not converted");
    case HeadlessOutcome::State::Stopped:
        return QStringLiteral("stopped");
    }
    // Reached only for a value outside the enumerators; gives an empty string.
    return QString();
}

} // namespace

ConsoleOutput::ConsoleOutput(std::FILE* stream, int terminalColumns)
    : stream_(stream), columns_(terminalColumns) {
    // Started only on a terminal, by `begin`, so the elapsed time and the estimate advance even
    // while no file finishes.
    refresh_.setInterval(1000);
    QObject::connect(&refresh_, &QTimer::timeout, [this] { drawLiveLine(); });
}

void ConsoleOutput::begin(int total) {
    total_ = total;
    elapsed_.start();
    if (columns_ > 0) {
        refresh_.start();
        drawLiveLine();
    }
}

void ConsoleOutput::started(const QString& input) {
    running_.append(input);
    if (columns_ > 0) {
        drawLiveLine();
    }
}

void ConsoleOutput::finished(const HeadlessOutcome& outcome) {
    running_.removeOne(outcome.input);
    outcomes_.append(outcome);
    if (columns_ > 0) {
        drawLiveLine();
    } else {
        // The count of outcomes so far is the running number: the third file to finish prints
        // 3/total, whatever order the files started in.
        write(fileLine(int(outcomes_.size()), total_, outcome) + QLatin1Char('\n'));
    }
}

void ConsoleOutput::end(const QString& stopReason) {
    refresh_.stop();
    if (columns_ > 0) {
        // Clears the live line so the summary starts at the beginning of an empty line.
        write(QStringLiteral("\r\033[K"));
    }
    write(summary(outcomes_, total_, stopReason, elapsed_.elapsed()));
}

void ConsoleOutput::drawLiveLine() {
    const int done = int(outcomes_.size());
    const qint64 ms = elapsed_.elapsed();
    // The pace so far, over the files finished; none finished yet: unknown.
    const qint64 left = done > 0 ? ms * (total_ - done) / done : -1;
    // With 4 of 10 done after 60000 ms, left is 60000 * 6 / 4 = 90000 ms, shown as "about 1:30
    // left". The trailing escape erases whatever a longer previous line left on screen.
    write(QStringLiteral("\r") + liveLine(done, total_, running_, ms, left, columns_) +
          QStringLiteral("\033[K"));
}

void ConsoleOutput::write(const QString& text) {
    // Flushed at once so each redraw shows even when the stream is buffered.
    std::fputs(text.toLocal8Bit().constData(), stream_);
    std::fflush(stream_);
}

// 65000 ms gives "1:05"; 3723000 ms is 3723 s, so h 1, m 2, s 3 and "1:02:03". Minutes are padded
// only when hours lead.
QString ConsoleOutput::clock(qint64 ms) {
    const qint64 seconds = ms / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    QString mmss = QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    if (h == 0) {
        return mmss;
    }
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString ConsoleOutput::fileLine(int done, int total, const HeadlessOutcome& outcome) {
    QString line = QStringLiteral("%1/%2 %3: %4")
                       .arg(done)
                       .arg(total)
                       .arg(stateWords(outcome.state), outcome.input);
    // The output path is named for outcomes `asAsked()` accepts and for those converted otherwise
    // than asked.
    if (outcome.asAsked() || outcome.state == HeadlessOutcome::State::NotAsAsked) {
        line += QStringLiteral(" -> ") + outcome.output;
    }
    if (!outcome.reason.isEmpty()) {
        line += QStringLiteral(" (") + outcome.reason + QLatin1Char(')');
    }
    return line;
}

QString ConsoleOutput::liveLine(int done, int total, const QStringList& running, qint64 elapsedMs,
                                qint64 leftMs, int columns) {
    const QString head = QStringLiteral("%1 of %2 done").arg(done).arg(total);
    QString tail = QStringLiteral(" | %1 elapsed, ").arg(clock(elapsedMs));
    tail += leftMs < 0 ? QStringLiteral("time left not known yet")
                       : QStringLiteral("about %1 left").arg(clock(leftMs));
    // The line is kept to columns - 1 characters; when head and tail alone exceed that, the
    // shorter tail is used.
    if (columns > 0 && head.size() + tail.size() > columns - 1) {
        // A narrow terminal: the times alone.
        tail = QStringLiteral(" | %1, ").arg(clock(elapsedMs)) +
               (leftMs < 0 ? QStringLiteral("? left") : clock(leftMs) + QStringLiteral(" left"));
    }
    QStringList names;
    for (const QString& path : running) {
        names << Main::FileNamePart(path);
    }
    QString middle =
        names.isEmpty() ? QString() : QStringLiteral(" | ") + names.join(QStringLiteral(", "));
    // The names give way when the line would not fit: a wrapped line cannot be
    // rewritten in place.
    const int room = columns - 1 - int(head.size() + tail.size());
    if (columns > 0 && middle.size() > room) {
        // With 80 columns and head plus tail of 50, room is 29; 40 characters of names become
        // their first 26 plus "...". At room 6 or less the names are dropped.
        middle = room > 6 ? middle.left(room - 3) + QStringLiteral("...") : QString();
    }
    QString line = head + middle + tail;
    // The final cut applies when even the head and the short tail do not fit.
    if (columns > 0 && line.size() > columns - 1) {
        line = line.left(columns - 1);
    }
    return line;
}

QString ConsoleOutput::summary(const QList<HeadlessOutcome>& outcomes, int total,
                               const QString& stopReason, qint64 elapsedMs) {
    int asAsked = 0;
    int upToDate = 0;
    QStringList attention;
    // Outcomes `asAsked()` accepts are counted, with the up-to-date ones among them. Every other
    // outcome except Stopped is listed with its reason.
    for (const HeadlessOutcome& outcome : outcomes) {
        if (outcome.asAsked()) {
            ++asAsked;
            upToDate += outcome.state == HeadlessOutcome::State::UpToDate ? 1 : 0;
        } else if (outcome.state != HeadlessOutcome::State::Stopped) {
            attention << QStringLiteral("  %1: %2: %3")
                             .arg(outcome.input, stateWords(outcome.state), outcome.reason);
        }
    }
    QString text;
    if (stopReason.isEmpty()) {
        text = QStringLiteral("Done. %1 of %2 files converted").arg(asAsked).arg(total);
    } else {
        text = QStringLiteral("Stopped (%1). %2 of %3 files converted")
                   .arg(stopReason)
                   .arg(asAsked)
                   .arg(total);
    }
    if (upToDate > 0) {
        text += QStringLiteral(" (%1 up to date already)").arg(upToDate);
    }
    if (!attention.isEmpty()) {
        // The "s" is added only for exactly one: "1 needs attention", "2 need attention".
        text += QStringLiteral("; %1 need%2 attention")
                    .arg(attention.size())
                    .arg(attention.size() == 1 ? QStringLiteral("s") : QString());
    }
    // Files neither converted nor listed: stopped outcomes and files never started. For example,
    // total 10 with 6 converted and 1 listed gives 3.
    const int notDone = total - asAsked - int(attention.size());
    if (!stopReason.isEmpty() && notDone > 0) {
        text += QStringLiteral("; %1 not converted because of the stop").arg(notDone);
    }
    text += QStringLiteral(". Time: %1.\n").arg(clock(elapsedMs));
    if (!attention.isEmpty()) {
        text += QStringLiteral("Needs attention:\n") + attention.join(QLatin1Char('\n')) +
                QLatin1Char('\n');
    }
    return text;
}

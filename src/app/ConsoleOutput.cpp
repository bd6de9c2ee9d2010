/*
 * Turns the events of a headless batch (begin, started, finished, upkeep, notice, end) into
 * console text, a JSON-lines report, or both through a fan-out. ConsoleOutput keeps the running
 * names and the finished outcomes, which feed both the live line, redrawn once a second on a
 * terminal, and the final summary and attention list. Without a terminal it prints one numbered
 * line per finished file instead. ReportFile writes nothing until open() succeeds, appends one
 * compact JSON line per event to a pending file, and only end() completes and commits it.
 * HeadlessObservers passes each event on to its list of observers in list order.
 */
#include "app/ConsoleOutput.h"

#include "common/TextCells.h"
#include "convert/Reasons.h"
#include "system/AppError.h"
#include "system/MainModule.h"
#include "system/PendingFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Plain words for the console lines and the attention list; ReportFile::stateName gives the
// hyphenated names for the report instead.
QString stateWords(FileOutcome::State state) {
    switch (state) {
    case FileOutcome::State::Converted:
        return QStringLiteral("converted");
    case FileOutcome::State::UpToDate:
        return QStringLiteral("up to date");
    case FileOutcome::State::NotAsAsked:
        return QStringLiteral("converted, not as asked");
    case FileOutcome::State::NotConverted:
        return QStringLiteral("not converted");
    case FileOutcome::State::Stopped:
        return QStringLiteral("stopped");
    case FileOutcome::State::WouldConvert:
        return QStringLiteral("would convert");
    case FileOutcome::State::WouldConvertNotAsAsked:
        return QStringLiteral("would convert, not as asked");
    case FileOutcome::State::LeftOut:
        return QStringLiteral("left out");
    case FileOutcome::State::Refreshed:
        return QStringLiteral("tags refreshed");
    case FileOutcome::State::WouldRefresh:
        return QStringLiteral("would refresh tags");
    case FileOutcome::State::Removed:
        return QStringLiteral("removed");
    case FileOutcome::State::WouldRemove:
        return QStringLiteral("would remove");
    case FileOutcome::State::CoverCopied:
        return QStringLiteral("cover copied");
    case FileOutcome::State::WouldCopyCover:
        return QStringLiteral("would copy cover");
    case FileOutcome::State::NotRemoved:
        return QStringLiteral("not removed");
    }
    // Reached only for a value outside the named states; the caller then shows an empty state
    // word.
    return QString();
}

// Stopped files are left out here because summary counts them in its "not converted because of the
// stop" figure instead, as total minus as-asked minus needing.
bool needsAttention(const FileOutcome& outcome) {
    return !outcome.asAsked() && outcome.state != FileOutcome::State::Stopped;
}

} // namespace

// The one-second timer keeps the elapsed time and the estimate moving while no file finishes; only
// begin starts it, and only on a live terminal.
ConsoleOutput::ConsoleOutput(const Settings& settings) : settings_(settings) {
    refresh_.setInterval(1000);
    QObject::connect(&refresh_, &QTimer::timeout, [this] { drawLiveLine(); });
}

// The elapsed clock counts from begin, not from construction, so time spent walking folders before
// the batch is not in the estimate.
void ConsoleOutput::begin(int total) {
    total_ = total;
    elapsed_.start();
    if (live()) {
        refresh_.start();
        drawLiveLine();
    }
}

void ConsoleOutput::started(const QString& input) {
    running_.append(input);
    if (live()) {
        drawLiveLine();
    }
}

// The number in a file line is the count of outcomes after this append, so the third file to
// finish prints "3/10" whatever order the files started in.
void ConsoleOutput::finished(const FileOutcome& outcome) {
    running_.removeOne(outcome.input);
    outcomes_.append(outcome);
    if (live()) {
        drawLiveLine();
    } else if (!settings_.quiet) {
        write(settings_.out, fileLine(int(outcomes_.size()), total_, outcome) + QLatin1Char('\n'));
    }
}

// "\r\033[K" returns to the first column and erases the live line, so the summary starts on a
// clean line.
void ConsoleOutput::end(const QString& stopReason) {
    refresh_.stop();
    if (live()) {
        write(settings_.out, QStringLiteral("\r\033[K"));
    }
    // Quiet means nothing at all only when nothing needs a word: every file
    // as asked, every tag kept, no stop.
    const bool clean = stopReason.isEmpty() && outcomes_.size() == total_ &&
                       attention(outcomes_ + upkeep_).isEmpty();
    // A batch with fewer outcomes than its total is never clean, even with no stop reason, so
    // quiet still reports it.
    if (settings_.quiet && clean) {
        return; // a cron job mails nothing
    }
    // Notices held back by quiet mode come out only here, once the run is known to need a word; in
    // a clean quiet run they are dropped.
    for (const QString& line : std::as_const(heldNotices_)) {
        write(settings_.err, TextCells::escaped(line) + QLatin1Char('\n'));
    }
    QString text =
        summary(outcomes_, total_, stopReason, elapsed_.elapsed(), settings_.dryRun, upkeep_);
    for (const QString& line : {settings_.bitrate, settings_.resultsPlace}) {
        if (!line.isEmpty()) {
            text += TextCells::escaped(line) + QLatin1Char('\n');
        }
    }
    // In quiet mode the summary goes to standard error, so standard output stays empty.
    write(settings_.quiet ? settings_.err : settings_.out, text);
    // The attention list always goes to standard error, quiet or not.
    const QString list = attention(outcomes_ + upkeep_);
    if (!list.isEmpty()) {
        write(settings_.err, list);
    }
}

// Upkeep is recorded even when quiet, so end's clean check and the summary's removal and cover
// counts include it.
void ConsoleOutput::upkeep(const FileOutcome& outcome) {
    upkeep_.append(outcome);
    if (settings_.quiet) {
        return;
    }
    // A line of its own above the live line, which is drawn again below it.
    write(settings_.out, (live() ? QStringLiteral("\r\033[K") : QString()) + upkeepLine(outcome) +
                             QLatin1Char('\n'));
    if (live()) {
        drawLiveLine();
    }
}

QString ConsoleOutput::upkeepLine(const FileOutcome& outcome) {
    QString line =
        stateWords(outcome.state) + QStringLiteral(": ") + TextCells::escaped(outcome.output);
    if (!outcome.reason.isEmpty()) {
        line += QStringLiteral(" (") + TextCells::escaped(outcome.reason) + QLatin1Char(')');
    }
    return line;
}

// Held notices are printed by end only when the run is not clean.
void ConsoleOutput::notice(const QString& line) {
    if (settings_.quiet) {
        heldNotices_.append(line);
        return;
    }
    write(settings_.err, TextCells::escaped(line) + QLatin1Char('\n'));
}

void ConsoleOutput::note(const QString& line) {
    if (!settings_.quiet) {
        write(settings_.out, TextCells::escaped(line) + QLatin1Char('\n'));
    }
}

// Cut to one cell less than the terminal width so the line never wraps; the trailing erase clears
// what is left of a longer earlier text.
void ConsoleOutput::walking(int found) {
    if (live()) {
        write(settings_.out, QStringLiteral("\r") +
                                 TextCells::left(walkLine(found), settings_.terminalColumns - 1) +
                                 QStringLiteral("\033[K"));
    }
}

QString ConsoleOutput::walkLine(int found) {
    return QStringLiteral("Looking for FLAC files: %1 found so far").arg(found);
}

// The estimate scales the time so far by the files still to go: 3 of 10 done after 90000 ms gives
// 90000 * 7 / 3 = 210000 ms, shown as "3:30".
void ConsoleOutput::drawLiveLine() {
    const int done = int(outcomes_.size());
    const qint64 ms = elapsed_.elapsed();
    // The pace so far, over the files finished; none finished yet: unknown.
    const qint64 left = done > 0 ? ms * (total_ - done) / done : -1;
    write(settings_.out, QStringLiteral("\r") +
                             liveLine(done, total_, running_, ms, left, settings_.terminalColumns) +
                             QStringLiteral("\033[K"));
}

// After the first failed write or flush a stream goes into closed_ and is skipped from then on,
// while the other stream is still written. Text is converted to the locale's encoding.
void ConsoleOutput::write(std::FILE* stream, const QString& text) {
    if (closed_.contains(stream)) {
        return;
    }
    // A reader that has gone (EPIPE: SIGPIPE is ignored) or a stream that
    // cannot take more: the batch goes on without it.
    if (std::fputs(text.toLocal8Bit().constData(), stream) == EOF || std::fflush(stream) == EOF) {
        closed_.append(stream);
    }
}

// Truncates to whole seconds; hours appear only when there is at least one: 65000 ms gives "1:05",
// 3723000 ms gives "1:02:03".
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

// The arrow to the output is shown when asAsked() holds or the state is one of the two
// not-as-asked conversions; every other state names the input alone.
QString ConsoleOutput::fileLine(int done, int total, const FileOutcome& outcome) {
    QString line = QStringLiteral("%1/%2 %3: %4")
                       .arg(done)
                       .arg(total)
                       .arg(stateWords(outcome.state), TextCells::escaped(outcome.input));
    if (outcome.asAsked() || outcome.state == FileOutcome::State::NotAsAsked ||
        outcome.state == FileOutcome::State::WouldConvertNotAsAsked) {
        line += QStringLiteral(" -> ") + TextCells::escaped(outcome.output);
    }
    if (!outcome.reason.isEmpty()) {
        line += QStringLiteral(" (") + TextCells::escaped(outcome.reason) + QLatin1Char(')');
    }
    return line;
}

// A width of 0 or less means no limit: every fitting step below is skipped and the full line is
// returned.
QString ConsoleOutput::liveLine(int done, int total, const QStringList& running, qint64 elapsedMs,
                                qint64 leftMs, int columns) {
    // Measured in terminal cells (a Japanese name takes two per character):
    // a line that wraps cannot be rewritten in place.
    using TextCells::width;
    const QString head = QStringLiteral("%1 of %2 done").arg(done).arg(total);
    QString tail = QStringLiteral(" | %1 elapsed, ").arg(clock(elapsedMs));
    tail += leftMs < 0 ? QStringLiteral("time left not known yet")
                       : QStringLiteral("about %1 left").arg(clock(leftMs));
    // One cell is kept free at the right edge, since filling the last column can make a terminal
    // wrap.
    if (columns > 0 && width(head) + width(tail) > columns - 1) {
        // A narrow terminal: the times alone.
        tail = QStringLiteral(" | %1, ").arg(clock(elapsedMs)) +
               (leftMs < 0 ? QStringLiteral("? left") : clock(leftMs) + QStringLiteral(" left"));
    }
    QStringList names;
    for (const QString& path : running) {
        names << TextCells::escaped(Main::FileNamePart(path));
    }
    // Room can come out negative on a very narrow terminal; the loop below then drops every name.
    const int room = columns - 1 - width(head) - width(tail);
    // With names a, b and c, shown 1 gives " | a, +2 more" and shown 0 gives " | +3 more"; with no
    // names running the middle is empty.
    const auto middleOf = [&names](qsizetype shown) {
        if (names.isEmpty()) {
            return QString();
        }
        QString text = QStringLiteral(" | ") + names.mid(0, shown).join(QStringLiteral(", "));
        if (shown < names.size()) {
            text += QStringLiteral("%1+%2 more")
                        .arg(shown > 0 ? QStringLiteral(", ") : QString())
                        .arg(names.size() - shown);
        }
        return text;
    };
    QString middle = middleOf(names.size());
    if (columns > 0 && width(middle) > room) {
        // As many names as fit, then how many more; not even one: the first
        // name cut short.
        qsizetype shown = names.size() - 1;
        while (shown > 0 && width(middleOf(shown)) > room) {
            --shown;
        }
        middle = middleOf(shown);
        // Instead of a bare count, the first name is cut short. With room 30 and two more names,
        // nameRoom is 30 - 6 - 9 = 15; below 4 cells the middle is dropped entirely.
        if (shown == 0) {
            const QString more =
                names.size() > 1 ? QStringLiteral(", +%1 more").arg(names.size() - 1) : QString();
            const int nameRoom = room - width(QStringLiteral(" | ...")) - width(more);
            middle = nameRoom >= 4
                         ? QStringLiteral(" | ") + TextCells::left(names.first(), nameRoom) +
                               QStringLiteral("...") + more
                         : QString();
        }
    }
    QString line = head + middle + tail;
    // A last clamp, because even the short form of the times can overflow a very narrow terminal.
    if (columns > 0 && width(line) > columns - 1) {
        line = TextCells::left(line, columns - 1);
    }
    return line;
}

// The headline's "converted" figure counts every as-asked outcome, including up-to-date and
// refreshed ones, which are then broken out in parentheses. A dry run's headline counts only
// would-convert outcomes.
QString ConsoleOutput::summary(const QList<FileOutcome>& outcomes, int total,
                               const QString& stopReason, qint64 elapsedMs, bool dryRun,
                               const QList<FileOutcome>& upkeep) {
    int asAsked = 0;
    int upToDate = 0;
    int refreshed = 0;
    int wouldConvert = 0;
    int needing = 0;
    int leftOut = 0;
    for (const FileOutcome& outcome : outcomes) {
        leftOut += outcome.state == FileOutcome::State::LeftOut ? 1 : 0;
        if (outcome.asAsked()) {
            ++asAsked;
            upToDate += outcome.state == FileOutcome::State::UpToDate ? 1 : 0;
            wouldConvert += outcome.state == FileOutcome::State::WouldConvert ? 1 : 0;
            refreshed += outcome.state == FileOutcome::State::Refreshed ||
                                 outcome.state == FileOutcome::State::WouldRefresh
                             ? 1
                             : 0;
        } else if (needsAttention(outcome)) {
            ++needing;
        }
    }
    QString text;
    if (dryRun) {
        text = QStringLiteral("Dry run, nothing written: %1 of %2 files would be converted")
                   .arg(wouldConvert)
                   .arg(total);
        if (upToDate > 0) {
            text += QStringLiteral(", %1 up to date already").arg(upToDate);
        }
        if (refreshed > 0) {
            text += QStringLiteral(", %1 would have %2 tags refreshed without encoding")
                        .arg(refreshed)
                        .arg(refreshed == 1 ? QStringLiteral("its") : QStringLiteral("their"));
        }
    } else if (stopReason.isEmpty()) {
        text = QStringLiteral("Done. %1 of %2 files converted").arg(asAsked).arg(total);
    } else {
        text = QStringLiteral("Stopped (%1). %2 of %3 files converted")
                   .arg(TextCells::escaped(stopReason))
                   .arg(asAsked)
                   .arg(total);
    }
    if (!dryRun && (upToDate > 0 || refreshed > 0)) {
        QStringList kinds;
        if (upToDate > 0) {
            kinds << QStringLiteral("%1 up to date already").arg(upToDate);
        }
        if (refreshed > 0) {
            kinds << QStringLiteral("%1 with tags refreshed without encoding").arg(refreshed);
        }
        text += QStringLiteral(" (%1)").arg(kinds.join(QStringLiteral(", ")));
    }
    // Upkeep outcomes count apart from the files: removals and cover copies get their own clauses,
    // and each NotRemoved adds to the attention count.
    int removed = 0;
    int covers = 0;
    int upkeepNeeding = 0;
    for (const FileOutcome& outcome : upkeep) {
        removed += outcome.state == FileOutcome::State::Removed ||
                           outcome.state == FileOutcome::State::WouldRemove
                       ? 1
                       : 0;
        covers += outcome.state == FileOutcome::State::CoverCopied ||
                          outcome.state == FileOutcome::State::WouldCopyCover
                      ? 1
                      : 0;
        upkeepNeeding += outcome.state == FileOutcome::State::NotRemoved ? 1 : 0;
    }
    if (removed > 0) {
        text += (dryRun ? QStringLiteral("; %1 would be removed") : QStringLiteral("; %1 removed"))
                    .arg(removed);
    }
    if (covers > 0) {
        text += (dryRun ? QStringLiteral("; %1 cover%2 would be copied")
                        : QStringLiteral("; %1 cover%2 copied"))
                    .arg(covers)
                    .arg(covers == 1 ? QString() : QStringLiteral("s"));
    }
    if (needing + upkeepNeeding > 0) {
        // One outcome takes "needs"; any other count takes "need".
        text += QStringLiteral("; %1 need%2 attention")
                    .arg(needing + upkeepNeeding)
                    .arg(needing + upkeepNeeding == 1 ? QStringLiteral("s") : QString());
    }
    if (leftOut > 0) {
        text += QStringLiteral(", %1 of them left out of the folder walk").arg(leftOut);
    }
    // What is neither as asked nor needing attention is counted as stopped, including Stopped
    // outcomes and files with no outcome at all: total 10, 6 as asked, 1 needing gives 3.
    const int notDone = total - asAsked - needing;
    if (!stopReason.isEmpty() && notDone > 0) {
        text += QStringLiteral("; %1 not converted because of the stop").arg(notDone);
    }
    text += QStringLiteral(". Time: %1.\n").arg(clock(elapsedMs));
    return text;
}

// Besides outcomes that need attention, files with tags not kept are listed here even though the
// summary's attention count leaves them out.
QString ConsoleOutput::attention(const QList<FileOutcome>& outcomes) {
    QStringList lines;
    for (const FileOutcome& outcome : outcomes) {
        // A file converted as asked is named too when its result does not
        // hold every tag of the source: the live line showed no line of it.
        if (needsAttention(outcome) || !outcome.tagsNotKept.isEmpty()) {
            // The upkeep of a mirror's tree names the file in the tree.
            const QString& named = outcome.input.isEmpty() ? outcome.output : outcome.input;
            lines << QStringLiteral("  %1: %2: %3")
                         .arg(TextCells::escaped(named), stateWords(outcome.state),
                              TextCells::escaped(outcome.reason));
        }
    }
    if (lines.isEmpty()) {
        return QString();
    }
    return QStringLiteral("Needs attention:\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

ReportFile::ReportFile() = default;

ReportFile::~ReportFile() = default;

// The PendingFile constructor does the refusing by throwing. Each exception kind gives its own
// reason, and on failure file_ stays null, so later add and end calls write nothing.
bool ReportFile::open(const QString& path, QString& problem, bool makeFolders) {
    QString why;
    try {
        // What stands at the report's name is judged before anything is made
        // beside it.
        file_ = std::make_unique<PendingFile>(
            path, nullptr, makeFolders ? HeldFolder::Missing::Create : HeldFolder::Missing::Fail,
            PendingFile::Existing::RegularOrNone);
        path_ = path;
        return true;
    } catch (const UnwantedTarget& error) {
        why = error.found() == PendingFile::Target::Link
                  ? QStringLiteral("it is a link (name the file itself)")
                  : QStringLiteral("not a regular file");
    } catch (const UnsafeFolder& error) {
        why = Reasons::unsafeFolder(error.folder());
    } catch (const AppError& error) {
        why = error.description();
    }
    problem = QStringLiteral("cannot write the report %1: %2").arg(path, why);
    return false;
}

// Without a file, because open failed or an earlier append failed, the bytes are dropped; after a
// failed append only the first problem is recorded, since no later append is tried.
void ReportFile::add(const QByteArray& bytes) {
    if (!file_) {
        return;
    }
    try {
        file_->append(bytes);
    } catch (const AppError& error) {
        problem_ = QStringLiteral("cannot write the report %1: %2").arg(path_, error.description());
        file_.reset(); // the older report stays
    }
}

// The report has no header, so the total is not needed.
void ReportFile::begin(int total) {
    Q_UNUSED(total);
}

// Clocks are keyed by input path, so a path started twice restarts its clock.
void ReportFile::started(const QString& input) {
    clocks_[input].start();
}

void ReportFile::finished(const FileOutcome& outcome) {
    // The bitrate the batch read when it judged the result: the file at the
    // output path is not opened again (another hand may have replaced it).
    const int kbps = outcome.kbps;
    // take removes the entry; a finish with no matching start gets an invalid timer and is
    // reported as 0 seconds.
    const QElapsedTimer clock = clocks_.take(outcome.input);
    const double seconds = clock.isValid() ? double(clock.elapsed()) / 1000.0 : 0.0;
    add(line(outcome, kbps, seconds) + '\n');
}

// Files that never started are written with a null bitrate and 0 seconds.
void ReportFile::notStarted(const QList<FileOutcome>& outcomes) {
    for (const FileOutcome& outcome : outcomes) {
        add(line(outcome, 0, 0.0) + '\n');
    }
}

void ReportFile::upkeep(const FileOutcome& outcome) {
    add(line(outcome, 0, 0.0) + '\n');
}

// complete finishes the pending file and commit puts it at the report's name, in that order; file_
// is released even after a failure, so a second end does nothing.
void ReportFile::end(const QString& stopReason) {
    Q_UNUSED(stopReason);
    if (!file_) {
        return;
    }
    try {
        file_->complete();
        file_->commit();
    } catch (const UnsafeFolder& error) {
        problem_ = QStringLiteral("cannot write the report %1: %2")
                       .arg(path_, Reasons::unsafeFolder(error.folder()));
    } catch (const AppError& error) {
        problem_ = QStringLiteral("cannot write the report %1: %2").arg(path_, error.description());
    }
    file_.reset();
}

// Stable hyphenated names for the report's "state" field, separate from the console's words.
QString ReportFile::stateName(FileOutcome::State state) {
    switch (state) {
    case FileOutcome::State::Converted:
        return QStringLiteral("converted");
    case FileOutcome::State::UpToDate:
        return QStringLiteral("up-to-date");
    case FileOutcome::State::NotAsAsked:
        return QStringLiteral("converted-not-as-asked");
    case FileOutcome::State::NotConverted:
        return QStringLiteral("not-converted");
    case FileOutcome::State::Stopped:
        return QStringLiteral("stopped");
    case FileOutcome::State::WouldConvert:
        return QStringLiteral("would-convert");
    case FileOutcome::State::WouldConvertNotAsAsked:
        return QStringLiteral("would-convert-not-as-asked");
    case FileOutcome::State::LeftOut:
        return QStringLiteral("left-out");
    case FileOutcome::State::Refreshed:
        return QStringLiteral("refreshed");
    case FileOutcome::State::WouldRefresh:
        return QStringLiteral("would-refresh");
    case FileOutcome::State::Removed:
        return QStringLiteral("removed");
    case FileOutcome::State::WouldRemove:
        return QStringLiteral("would-remove");
    case FileOutcome::State::CoverCopied:
        return QStringLiteral("cover-copied");
    case FileOutcome::State::WouldCopyCover:
        return QStringLiteral("would-copy-cover");
    case FileOutcome::State::NotRemoved:
        return QStringLiteral("not-removed");
    }
    return QString();
}

// A bitrate of 0 or less becomes JSON null; seconds are rounded to milliseconds, so 1.23456 is
// written as 1.235.
QByteArray ReportFile::line(const FileOutcome& outcome, int kbps, double seconds) {
    QJsonObject object;
    object.insert(QStringLiteral("input"), outcome.input);
    object.insert(QStringLiteral("output"), outcome.output);
    object.insert(QStringLiteral("state"), stateName(outcome.state));
    object.insert(QStringLiteral("reason"), outcome.reason);
    object.insert(QStringLiteral("bitrate"), kbps > 0 ? QJsonValue(kbps) : QJsonValue());
    object.insert(QStringLiteral("seconds"), double(qRound(seconds * 1000)) / 1000);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Only pointers are held, so every observer must outlive this object; each event reaches the
// observers in list order.
void HeadlessObservers::begin(int total) {
    for (HeadlessObserver* output : outputs_) {
        output->begin(total);
    }
}

void HeadlessObservers::started(const QString& input) {
    for (HeadlessObserver* output : outputs_) {
        output->started(input);
    }
}

void HeadlessObservers::finished(const FileOutcome& outcome) {
    for (HeadlessObserver* output : outputs_) {
        output->finished(outcome);
    }
}

void HeadlessObservers::notStarted(const QList<FileOutcome>& outcomes) {
    for (HeadlessObserver* output : outputs_) {
        output->notStarted(outcomes);
    }
}

void HeadlessObservers::end(const QString& stopReason) {
    for (HeadlessObserver* output : outputs_) {
        output->end(stopReason);
    }
}

void HeadlessObservers::upkeep(const FileOutcome& outcome) {
    for (HeadlessObserver* output : outputs_) {
        output->upkeep(outcome);
    }
}

// Goes to every observer, so a quiet ConsoleOutput still holds the line while the others get it at
// once.
void HeadlessObservers::notice(const QString& line) {
    for (HeadlessObserver* output : outputs_) {
        output->notice(line);
    }
}

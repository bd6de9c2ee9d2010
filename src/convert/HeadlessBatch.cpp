/*
 * Converts a list of items to MP3 with a copy of ffmpeg written into a private work folder,
 * running at most options_.jobs processes at a time under a local event loop. run() puts the tool
 * in place and calls startMore(), which starts jobs. An item settled at once goes straight to
 * finish(), while a running job comes back through jobEnded(). finish() records the outcome,
 * reports it to HeadlessOutput and calls startMore() again. Each result is written under a hidden
 * temporary name beside its output and renamed over it only when it checks out; otherwise that
 * file is removed.
 */
#include "convert/HeadlessBatch.h"

#include "convert/HeadlessOutput.h"
#include "convert/Mp3Facts.h"
#include "convert/SingleEncode.h"
#include "convert/ToolProvisioning.h"
#include "system/AppError.h"
#include "system/MainModule.h"
#include "system/PrivateFiles.h"
#include "system/ToolFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// How far the result's playing time may stray from the source's: the encoder
// pads to whole frames (1152 samples at 8 kHz are 0.144 s).
constexpr double DurationTolerance = 0.3;
// The error output kept per tool: its last lines, each cut to a length.
constexpr int KeptLines = 12;
constexpr int KeptLineLength = 300;

// The time is rounded to tenths, and hours fold into minutes. Example: 125.46 s gives 1255 tenths,
// which is "2:05.5"; 3700 s gives "61:40.0".
QString minutes(double seconds) {
    const int tenths = int(std::lround(seconds * 10));
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// Returns -1 when the line holds no duration. Example: "Duration: 00:03:25.50" gives 0*3600 + 3*60
// + 25.5 = 205.5.
double parseDuration(const QString& line) {
    static const QRegularExpression form(
        QStringLiteral("Duration: (\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = form.match(line);
    if (!m.hasMatch()) {
        return -1;
    }
    return m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 +
           m.captured(3).toDouble();
}

// ffmpeg's closing lines, which say nothing of the cause.
bool isClosingLine(const QString& line) {
    return line.contains(QLatin1String("Conversion failed!")) ||
           line.contains(QLatin1String("frames left in the queue")) ||
           line.startsWith(QLatin1String("Exiting normally"));
}

// The tool's reason in words, from its last error lines; empty when they tell
// of nothing but damaged audio.
QString reasonInWords(const QStringList& lines, const QString& input, const QString& folder) {
    const QString all = lines.join(QLatin1Char('\n'));
    const auto has = [&](const char* text) {
        return all.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    // The checks run in order and the first match wins, so a full disk is named even when
    // permission errors follow.
    if (has("No space left on device")) {
        return QStringLiteral("disk full in %1").arg(folder);
    }
    if (has("Permission denied")) {
        // When the source path appears in the lines, reading is blamed; otherwise writing in the
        // output folder is.
        return all.contains(input) ? QStringLiteral("no permission to read the source")
                                   : QStringLiteral("no permission to write in %1").arg(folder);
    }
    if (has("No such file or directory")) {
        return QStringLiteral("the file is missing");
    }
    // Each of these means ffmpeg could not make sense of the input as audio.
    if (has("Invalid data found when processing input") || has("does not contain any stream") ||
        has("Could not find codec parameters") || has("Cannot determine format of input") ||
        has("matches no streams")) {
        return QStringLiteral("not an audio file");
    }
    return QString();
}

// The last line that tells something, for a failure without known words.
QString lastTellingLine(const QStringList& lines) {
    // Searches from the newest line, skipping the closing lines that give no cause.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!isClosingLine(*it)) {
            return it->trimmed();
        }
    }
    return QString();
}

// The error's text comes from the system in the local encoding.
bool renameOver(const QString& from, const QString& to, QString& problem) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), error);
    if (error) {
        problem = QString::fromLocal8Bit(error.message().c_str());
        return false;
    }
    return true;
}

} // namespace

// One file being converted.
struct HeadlessBatch::Job {
    // The position in items_, kept to tie the job to its item.
    int index = 0;
    HeadlessItem item;
    QString partial; // the result under its temporary name
    SingleEncode::SourceFormat format;
    // Owned by the job. It is deleted by the destructor or, once the job has ended, by
    // deleteLater().
    QProcess* process = new QProcess;
    // Holds at most KeptLines lines, the newest last.
    QStringList lastLines;
    // Text after the last line break, kept until more output completes the line.
    QString pendingLine;
    // Stays -1 while unknown. It is set from the FLAC header, or failing that from ffmpeg's first
    // "Duration:" line.
    double sourceSeconds = -1;
    bool failedToStart = false;

    void readErrors() {
        pendingLine += QString::fromLocal8Bit(process->readAllStandardError());
        qsizetype cut;
        // A carriage return ends a line just as a newline does, so lines ffmpeg rewrites in place
        // are split too.
        while ((cut = pendingLine.indexOf(QRegularExpression(QStringLiteral("[\r\n]")))) >= 0) {
            const QString line = pendingLine.left(cut).left(KeptLineLength);
            pendingLine.remove(0, cut + 1);
            if (line.trimmed().isEmpty()) {
                continue;
            }
            // Only the first duration is taken, and only when the header gave none.
            if (sourceSeconds < 0 && line.contains(QLatin1String("Duration: "))) {
                sourceSeconds = parseDuration(line);
            }
            lastLines.append(line);
            if (lastLines.size() > KeptLines) {
                lastLines.removeFirst();
            }
        }
        // Text with no line break grows at most to 1200 characters, then is cut to its last 300.
        if (pendingLine.size() > KeptLineLength * 4) {
            pendingLine = pendingLine.right(KeptLineLength);
        }
    }
};

HeadlessBatch::HeadlessBatch(const Options& options, HeadlessOutput& output)
    : options_(options), output_(output) {}

HeadlessBatch::~HeadlessBatch() {
    // Disconnecting first keeps the finished signal of a killed process from reaching jobEnded()
    // while the batch is being destroyed.
    for (Job* job : running_) {
        job->process->disconnect(this);
        job->process->kill();
        job->process->waitForFinished(-1);
        QFile::remove(job->partial);
        delete job->process;
        delete job;
    }
}

// Returns 0 only when every item has an outcome and each one is as asked. Otherwise it returns 1,
// for example after stop() has left items unstarted.
int HeadlessBatch::run(const QList<HeadlessItem>& items) {
    items_ = items;
    outcomes_.clear();
    next_ = 0;
    output_.begin(int(items_.size()));
    // A failure to put the tool in place does not end run(). It is kept in toolProblem_ and given
    // as each started item's reason.
    try {
        workFolder_ =
            std::make_unique<QTemporaryDir>(ToolFolder::path() + QStringLiteral("/batch-XXXXXX"));
        if (!workFolder_->isValid()) {
            throw AppError(ErrNo::PathFileAccess, workFolder_->errorString());
        }
        ffmpeg_ = workFolder_->path() + QLatin1Char('/') + Tools::fileName(Tools::Tool::Ffmpeg);
        PrivateFiles::writeProgramAndRenameOver(ffmpeg_, Tools::LoadResource(Tools::Tool::Ffmpeg));
    } catch (const AppError& e) {
        toolProblem_ = QStringLiteral("ffmpeg could not be put in place (%1)").arg(e.description());
    }
    QEventLoop loop;
    loop_ = &loop;
    // Items settled at once finish inside startMore(). If nothing is running afterwards, the loop
    // is never entered.
    startMore();
    if (!running_.isEmpty()) {
        loop.exec();
    }
    loop_ = nullptr;
    // By now no process is running, so nothing in the folder is still in use.
    workFolder_.reset(); // removes the tool and the folder
    output_.end(stopReason_);
    for (const HeadlessOutcome& outcome : outcomes_) {
        if (!outcome.asAsked()) {
            return 1;
        }
    }
    return outcomes_.size() == items_.size() ? 0 : 1;
}

void HeadlessBatch::stop(const QString& reason) {
    // A second stop is ignored, so the first reason is the one kept.
    if (stopping_) {
        return;
    }
    stopping_ = true;
    stopReason_ = reason;
    for (Job* job : running_) {
        job->process->kill();
    }
    // With jobs still running, the loop is quit later, by startMore() after the last killed job
    // ends.
    if (running_.isEmpty() && loop_ != nullptr) {
        loop_->quit();
    }
}

void HeadlessBatch::startMore() {
    // A file that ends at once (refused, up to date) comes back here through
    // finish(); the loop below goes on with the next instead of nesting deeper.
    if (startingMore_) {
        // finish() calls startMore() again. This guard turns that nested call into a return, and
        // the while loop of the outer call goes on.
        return;
    }
    startingMore_ = true;
    while (!stopping_ && running_.size() < options_.jobs && next_ < items_.size()) {
        startJob(next_++);
    }
    startingMore_ = false;
    // The loop ends only when nothing is running and either the batch is stopping or every item
    // has been started.
    if (running_.isEmpty() && loop_ != nullptr && (stopping_ || next_ >= items_.size())) {
        loop_->quit();
    }
}

// A result counts as up to date only when all of these hold: it is newer than the source, the FLAC
// header gives a rate and a sample count, the MP3 is valid at the asked kbps, and the two playing
// times differ by at most 0.3 s. Example: 10584000 samples at 44100 Hz make 240 s, so a result of
// 240.2 s passes.
HeadlessOutcome HeadlessBatch::upToDate(const HeadlessItem& item) const {
    HeadlessOutcome outcome{item.input, item.output, HeadlessOutcome::State::NotConverted, {}};
    const QFileInfo source(item.input);
    const QFileInfo result(item.output);
    if (!result.exists() || result.lastModified() <= source.lastModified()) {
        return outcome;
    }
    const SingleEncode::SourceFormat format = SingleEncode::readFlacFormat(item.input);
    const Mp3Facts facts = Mp3Facts::read(item.output);
    if (format.sampleRate <= 0 || format.totalSamples <= 0 || !facts.valid ||
        facts.kbps != options_.kbps) {
        return outcome;
    }
    const double seconds = double(format.totalSamples) / format.sampleRate;
    if (std::abs(facts.seconds - seconds) > DurationTolerance) {
        return outcome;
    }
    outcome.state = HeadlessOutcome::State::UpToDate;
    return outcome;
}

void HeadlessBatch::startJob(int index) {
    const HeadlessItem& item = items_.at(index);
    HeadlessOutcome outcome{item.input, item.output, HeadlessOutcome::State::NotConverted, {}};
    // A refusal decided while planning ends the item before any file is touched.
    if (!item.refusal.isEmpty()) {
        outcome.reason = item.refusal;
        output_.started(item.input);
        finish(outcome);
        return;
    }
    if (options_.skipExisting) {
        const HeadlessOutcome existing = upToDate(item);
        if (existing.state == HeadlessOutcome::State::UpToDate) {
            output_.started(item.input);
            finish(existing);
            return;
        }
    }
    output_.started(item.input);
    if (!toolProblem_.isEmpty()) {
        outcome.reason = toolProblem_;
        finish(outcome);
        return;
    }
    if (QFileInfo(item.input).size() == 0) {
        outcome.reason = QStringLiteral("the file is empty (0 bytes)");
        finish(outcome);
        return;
    }
    const QFileInfo target(item.output);
    if (target.exists() && !target.isWritable()) {
        outcome.reason = QStringLiteral("the older result is read-only and is kept");
        finish(outcome);
        return;
    }
    const QString folder = target.absolutePath();
    // mkpath also makes any missing parent folders. It fails when a folder cannot be made.
    if (!QDir().mkpath(folder)) {
        outcome.reason = QStringLiteral("the output folder %1 cannot be made").arg(folder);
        finish(outcome);
        return;
    }
    // Example: the output song.mp3 gets ".song.mp3.AbC123.part" in the same folder, so the final
    // rename stays within one folder.
    QTemporaryFile partial(folder + QStringLiteral("/.") + target.fileName() +
                           QStringLiteral(".XXXXXX.part"));
    // The file must outlive this object, because ffmpeg writes it by name and jobEnded() renames
    // or removes it.
    partial.setAutoRemove(false);
    if (!partial.open()) {
        outcome.reason = QStringLiteral("no permission to write in %1").arg(folder);
        // A resource error is worded as a full disk; any other failure to open is worded as
        // missing permission.
        if (partial.error() == QFileDevice::ResourceError) {
            outcome.reason = QStringLiteral("disk full in %1").arg(folder);
        }
        finish(outcome);
        return;
    }
    // The file is closed so that ffmpeg opens and writes it itself.
    partial.close();

    auto* job = new Job;
    job->index = index;
    job->item = item;
    job->partial = partial.fileName();
    job->format = SingleEncode::readFlacFormat(item.input);
    if (job->format.sampleRate > 0 && job->format.totalSamples > 0) {
        job->sourceSeconds = double(job->format.totalSamples) / job->format.sampleRate;
    }
    // The job is added before the start, so a FailedToStart signal finds it in running_.
    running_.append(job);
    job->process->setProgram(ffmpeg_);
    job->process->setArguments(
        SingleEncode::ffmpegArguments(item.input, job->partial, options_.kbps, job->format));
    // With no standard input, ffmpeg never waits on the console, and its standard output is
    // discarded.
    job->process->setStandardInputFile(QProcess::nullDevice());
    job->process->setStandardOutputFile(QProcess::nullDevice());
    connect(job->process, &QProcess::readyReadStandardError, this, [job] { job->readErrors(); });
    connect(job->process, &QProcess::finished, this, [this, job] { jobEnded(job); });
    connect(job->process, &QProcess::errorOccurred, this, [this, job](QProcess::ProcessError e) {
        // Only a failed start ends the job here. Other errors are left to the finished signal.
        if (e == QProcess::FailedToStart) {
            job->failedToStart = true;
            jobEnded(job);
        }
    });
    job->process->start();
}

namespace {

// Decoding stopped at an error (-xerror): how far it came is how long the
// partial result plays.
QString damageReason(const HeadlessBatch::Job& job) {
    // The partial result's playing time shows how far decoding came, when both that time and the
    // source's are known.
    const Mp3Facts partial = Mp3Facts::read(job.partial);
    if (partial.valid && job.sourceSeconds > 0) {
        return QStringLiteral("the source is damaged (decoding stopped at %1 of %2)")
            .arg(minutes(qMax(0.0, partial.seconds)), minutes(job.sourceSeconds));
    }
    const QString line = lastTellingLine(job.lastLines);
    return line.isEmpty() ? QStringLiteral("the source is damaged")
                          : QStringLiteral("the source is damaged (ffmpeg: %1)").arg(line);
}

} // namespace

void HeadlessBatch::jobEnded(Job* job) {
    // A job that has already ended is ignored, so a second signal for it does nothing.
    if (!running_.contains(job)) {
        return;
    }
    running_.removeOne(job);
    // Reads the error output still pending, so the last lines are complete before they are judged.
    job->readErrors();
    HeadlessOutcome outcome{
        job->item.input, job->item.output, HeadlessOutcome::State::NotConverted, {}};
    const QString folder = QFileInfo(job->item.output).absolutePath();
    bool keep = false;
    // While stopping, every job that ends is Stopped, whatever its exit, and its partial file is
    // removed.
    if (stopping_) {
        outcome.state = HeadlessOutcome::State::Stopped;
    } else if (job->failedToStart) {
        outcome.reason =
            QStringLiteral("ffmpeg could not start (%1)").arg(job->process->errorString());
    } else if (job->process->exitStatus() != QProcess::NormalExit ||
               job->process->exitCode() != 0) {
        // Known words come first. When the error lines tell of nothing else, the source is taken
        // as damaged.
        outcome.reason = reasonInWords(job->lastLines, job->item.input, folder);
        if (outcome.reason.isEmpty()) {
            outcome.reason = damageReason(*job);
        }
    } else {
        const Mp3Facts facts = Mp3Facts::read(job->partial);
        if (!facts.valid) {
            outcome.reason = QStringLiteral("ffmpeg wrote no MP3 file");
        } else if (facts.seconds <= 0) {
            outcome.reason = QStringLiteral("the source holds no audio (0 seconds)");
        } else if (job->sourceSeconds >= 0 &&
                   std::abs(facts.seconds - job->sourceSeconds) > DurationTolerance) {
            outcome.reason = QStringLiteral("the source is damaged (decoding stopped at %1 of %2)")
                                 .arg(minutes(facts.seconds), minutes(job->sourceSeconds));
        } else {
            keep = true;
            outcome.state = HeadlessOutcome::State::Converted;
            // The result is kept but marked as not as asked. Example: 160 kbps read, 320 asked,
            // 22050 Hz gives "converted at 160 kbps: 320 kbps does not exist for 22.05 kHz audio".
            if (facts.kbps != options_.kbps) {
                outcome.state = HeadlessOutcome::State::NotAsAsked;
                outcome.reason =
                    QStringLiteral("converted at %1 kbps: %2 kbps does not exist for %3 kHz audio")
                        .arg(facts.kbps)
                        .arg(options_.kbps)
                        .arg(QString::number(facts.sampleRate / 1000.0));
            }
        }
    }
    QString problem;
    // A failed rename turns a kept result into NotConverted, and the partial file is removed
    // below.
    if (keep && !renameOver(job->partial, job->item.output, problem)) {
        keep = false;
        outcome.state = HeadlessOutcome::State::NotConverted;
        outcome.reason = QStringLiteral("the result could not be put in place (%1)").arg(problem);
    }
    if (!keep) {
        QFile::remove(job->partial);
    }
    job->process->disconnect(this);
    job->process->deleteLater(); // it is the sender of the signal being served
    // Only the Job record is freed here. The process it pointed to is freed later by the event
    // loop.
    delete job;
    finish(outcome);
}

void HeadlessBatch::finish(const HeadlessOutcome& outcome) {
    // Also reached directly from startJob(), which is why startMore() guards against being nested.
    outcomes_.append(outcome);
    output_.finished(outcome);
    startMore();
}

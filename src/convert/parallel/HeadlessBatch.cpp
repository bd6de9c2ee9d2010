#include "convert/parallel/HeadlessBatch.h"

#include "convert/FfmpegCommand.h"
#include "convert/FileGuards.h"
#include "convert/FinishResult.h"
#include "convert/FlacHeader.h"
#include "convert/JudgeReading.h"
#include "convert/Mp3Facts.h"
#include "convert/Reasons.h"
#include "convert/ResultCheck.h"
#include "convert/ResultTags.h"
#include "convert/SingleEncode.h"
#include "convert/ToolCheck.h"
#include "convert/ToolProcess.h"
#include "convert/ToolProvisioning.h"
#include "convert/WorkPlace.h"
#include "convert/parallel/ExistingResult.h"
#include "convert/parallel/FormatProbe.h"
#include "convert/parallel/HeadlessObserver.h"
#include "convert/parallel/TagRefresh.h"
#include "system/AppError.h"
#include "system/PendingFile.h"
#include "system/RegularFile.h"
#include "system/ToolFolder.h"
#include "system/WorkFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

// One file being converted: the result's temporary file beside the output
// path, which only this program writes, through its own descriptor. A FLAC
// source is read through the program's own descriptor too and converted into
// that file on a worker thread. Any other source is encoded by ffmpeg (after
// the probe of its format) into the private work folder, and the MP3 copied
// into the temporary file once it passed its checks.
struct HeadlessBatch::Job {
    quint64 id = 0;
    HeadlessItem item;
    std::unique_ptr<PendingFile> pending;
    std::unique_ptr<ReadableFile> source; // a FLAC source while it is converted
    QString scratch;                      // this file's own folder in the work folder
    QString encoded;                      // the encode's MP3 in it
    FlacHeader::Format format;
    ResultTags::PictureRule pictures; // what the tag step does with the pictures
    // The probe while it runs, then the encode.
    std::unique_ptr<Runner::ToolProcess> tool;
    bool failedToStart = false;
    QString scratchProblem; // why no scratch folder could be made
    int scratchError = 0;
};

int HeadlessBatch::jobsWithin(int asked, qint64 openFiles) {
    // Per file converted in the program: the source, the temporary result and
    // its folder, and the tag step's second handle of the result. A source
    // that is no FLAC file costs more (ffmpeg's error and output pipes, its
    // process handle and the pipe that tells a start, besides the result and
    // its folder; its probe runs before its encode, never beside it), and any
    // file may be one.
    constexpr qint64 PerJob = 8;
    constexpr qint64 ForTheProgram = 32;
    const qint64 room = qMax<qint64>(1, (openFiles - ForTheProgram) / PerJob);
    return int(qMin<qint64>(room, qMax(asked, 1)));
}

HeadlessBatch::HeadlessBatch(const Options& options, HeadlessObserver& observer)
    : options_(options), output_(observer) {
    workers_.setMaxThreadCount(qMax(options_.jobs, 1));
    // libmp3lame builds its shared tables in its first lame_init(): once,
    // here, before any worker thread starts.
    InProcess::Mp3Writer warm(-1, 0, InProcess::EncodeOptions());
    warm.start(44100, 2, 16);
}

HeadlessBatch::~HeadlessBatch() {
    // The conversions on worker threads end at their next frame; each running
    // tool is stopped and waited for, its temporary result removed, before
    // the work folder goes.
    stopFlag_ = true;
    workers_.waitForDone();
    running_.clear();
}

void HeadlessBatch::keepInStep(const MirrorUpkeep::Plan& plan) {
    mirror_ = std::make_unique<MirrorUpkeep>(plan);
}

int HeadlessBatch::run(const QList<HeadlessItem>& items) {
    items_ = items;
    outcomes_.clear();
    next_ = 0;
    output_.begin(int(items_.size()));
    if (!options_.dryRun) {
        prepareTools(); // a dry run writes nothing, not even the work folder
    }
    QEventLoop loop;
    loop_ = &loop;
    startMore();
    if (!running_.empty()) {
        loop.exec();
    }
    loop_ = nullptr;
    place_.release(); // removes the tool with its folder
    if (mirror_ && !stopping_ && !ended_) {
        mirror_->finish(items_, [this](const FileOutcome& outcome) {
            upkeep_.append(outcome);
            output_.upkeep(outcome);
        });
    }
    if (!ended_) {
        tellEnd();
    }
    for (const FileOutcome& outcome : outcomes_ + upkeep_) {
        if (!outcome.asAsked()) {
            return 1;
        }
    }
    return outcomes_.size() == items_.size() ? 0 : 1;
}

void HeadlessBatch::prepareTools() {
    // The tool goes into a work folder of this batch's own, inside the tool
    // folder; work folders that crashed runs left there are removed first. A
    // place that cannot serve is named with its folder and cause.
    try {
        place_.make(Tools::LoadResource(Tools::Tool::Ffmpeg));
    } catch (const AppError& error) {
        place_.setProblem(error.description()); // the program lacks its ffmpeg
    }
    if (place_.problem().isEmpty() && !place_.programsCanRun()) {
        // A noexec mount: the system's ffmpeg (the package depends on it)
        // serves instead, said once.
        ffmpeg_ = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg_.isEmpty()) {
            place_.setProblem(Reasons::toolFolderNoExec(place_.place()));
        } else {
            output_.notice(QStringLiteral("tessarine: programs cannot run from the tool folder %1 "
                                          "(its file system is mounted noexec); using the "
                                          "system's ffmpeg, %2")
                               .arg(place_.place(), ffmpeg_));
        }
    } else {
        ffmpeg_ = place_.ffmpeg();
    }
    toolProblem_ = place_.problem();
}

void HeadlessBatch::checkTool() {
    if (toolChecked_ || !toolProblem_.isEmpty()) {
        return;
    }
    // A tool that cannot start (a shared library missing) is found once,
    // before the first file that needs it, and named for every such file. A
    // run of FLAC files alone never starts it.
    toolChecked_ = true;
    place_.checkStart(QStringLiteral("ffmpeg"), ffmpeg_, ToolCheck::ffmpegVersionArguments());
    toolProblem_ = place_.problem();
}

void HeadlessBatch::stop(const QString& reason) {
    if (stopping_) {
        return;
    }
    stopping_ = true;
    stopReason_ = reason;
    stopFlag_ = true; // each conversion's end comes through the event loop
    for (const std::unique_ptr<Job>& job : running_) {
        if (job->tool) {
            job->tool->kill(); // its end comes through the event loop
        }
    }
    if (running_.empty() && loop_ != nullptr) {
        loop_->quit();
    }
}

void HeadlessBatch::endNow(const QString& reason) {
    if (ended_) {
        return;
    }
    stopping_ = true;
    stopReason_ = reason;
    stopFlag_ = true;
    for (const std::unique_ptr<Job>& job : running_) {
        const FileOutcome outcome{
            job->item.input, job->item.output, FileOutcome::State::Stopped, {}};
        outcomes_.append(outcome);
        output_.finished(outcome);
    }
    tellEnd();
}

void HeadlessBatch::tellEnd() {
    ended_ = true;
    // The files a stop kept from starting are stopped too.
    QList<FileOutcome> unstarted;
    for (qsizetype index = next_; stopping_ && index < items_.size(); ++index) {
        const HeadlessItem& item = items_.at(index);
        unstarted.append({item.input, item.output, FileOutcome::State::Stopped, {}});
    }
    if (!unstarted.isEmpty()) {
        output_.notStarted(unstarted);
    }
    output_.end(stopReason_);
}

void HeadlessBatch::startMore() {
    // A file that ends at once (refused, up to date) comes back here through
    // finish(); the loop below goes on with the next instead of nesting deeper.
    if (startingMore_) {
        return;
    }
    startingMore_ = true;
    while (!stopping_ && int(running_.size()) < options_.jobs && next_ < items_.size()) {
        startJob(next_++);
    }
    startingMore_ = false;
    if (running_.empty() && loop_ != nullptr && (stopping_ || next_ >= items_.size())) {
        loop_->quit();
    }
}

void HeadlessBatch::startJob(int index) {
    const HeadlessItem& item = items_.at(index);
    FileOutcome outcome{item.input, item.output, FileOutcome::State::NotConverted, {}};
    output_.started(item.input);
    if (!item.refusal.isEmpty()) {
        outcome.reason = item.refusal;
        if (item.leftOut) {
            outcome.state = FileOutcome::State::LeftOut;
        }
        finish(outcome);
        return;
    }
    // Nothing is looked at in a folder others may change; nothing that is not
    // a regular file is opened, and only a result of ours (or one the user
    // asked to replace) is replaced, also when skipping.
    // (The guards on names were judged when the files were planned; a
    // read-only result is judged once it is known not to be up to date.)
    FileGuards::Rules atStart;
    atStart.onNames = false;
    atStart.notOurs = true;
    atStart.overwrite = options_.overwrite;
    atStart.readOnly = false;
    outcome.reason =
        FileGuards::refuse(FileKey(item.input), FileKey(item.output), nullptr, atStart);
    if (!outcome.reason.isEmpty()) {
        finish(outcome);
        return;
    }
    bool refresh = false;
    if (mirror_) {
        const ExistingResult::Standing standing =
            ExistingResult::standing(item.input, item.output, asked(), options_.verifyExisting,
                                     mirror_->expected(item.input));
        if (standing.keep == ExistingResult::Keep::UpToDate) {
            finish(standing.outcome);
            return;
        }
        refresh = standing.keep == ExistingResult::Keep::RefreshTags;
    } else if (options_.skipExisting) {
        const FileOutcome existing =
            ExistingResult::upToDate(item.input, item.output, asked(), options_.verifyExisting);
        if (existing.state == FileOutcome::State::UpToDate) {
            finish(existing);
            return;
        }
    }
    // What stands at the source's name now, through a descriptor that does
    // not wait (another user may have put a FIFO there since): the one the
    // file is read through.
    auto source = std::make_unique<ReadableFile>(item.input, ReadableFile::Rule::Source);
    if (source->notRegular() || (source->isOpen() && source->size() == 0)) {
        outcome.reason = source->notRegular() ? FileGuards::notRegularSource()
                                              : ResultCheck::judgeSource({}, 0).reason;
        finish(outcome);
        return;
    }
    outcome.reason = FileGuards::readOnlyResult(item.output);
    if (!outcome.reason.isEmpty()) {
        finish(outcome);
        return;
    }
    if (refresh) {
        refreshTags(item);
        return;
    }
    if (options_.dryRun) {
        finish(ExistingResult::wouldConvert(item.input, item.output, asked()));
        return;
    }
    launch(item, std::move(source));
}

void HeadlessBatch::refreshTags(const HeadlessItem& item) {
    if (options_.dryRun) {
        finish({item.input, item.output, FileOutcome::State::WouldRefresh, {}});
        return;
    }
    Job job;
    job.item = item;
    if (!makePending(job)) {
        return;
    }
    FileOutcome outcome = TagRefresh::refresh(item.input, item.output, job.pending->descriptor(),
                                              asked(), picturesFor(item.input));
    if (outcome.state == FileOutcome::State::Refreshed) {
        try {
            job.pending->complete();
        } catch (const AppError& error) {
            outcome = {item.input, item.output, FileOutcome::State::NotConverted,
                       Reasons::cannotWriteIn(error, QFileInfo(item.output).absolutePath())};
        }
        land(job, outcome);
    }
    job.pending.reset(); // a result not committed goes with it
    finish(outcome);
}

ResultTags::PictureRule HeadlessBatch::picturesFor(const QString& input) {
    if (mirror_) {
        return mirror_->pictureRule(input);
    }
    ResultTags::PictureRule rule;
    rule.artMax = options_.artMax;
    return rule;
}

bool HeadlessBatch::makePending(Job& job) {
    const HeadlessItem& item = job.item;
    FileOutcome outcome{item.input, item.output, FileOutcome::State::NotConverted, {}};
    try {
        job.pending =
            std::make_unique<PendingFile>(item.output, place_.work(), HeldFolder::Missing::Create);
        return true;
    } catch (const UnsafeFolder& error) {
        outcome.reason = Reasons::unsafeFolder(error.folder());
    } catch (const AppError& error) {
        outcome.reason = Reasons::cannotWriteIn(error, QFileInfo(item.output).absolutePath());
    }
    finish(outcome);
    return false;
}

void HeadlessBatch::launch(const HeadlessItem& item, std::unique_ptr<ReadableFile> source) {
    auto job = std::make_unique<Job>();
    job->id = ++nextId_;
    job->item = item;
    if (!makePending(*job)) {
        return;
    }
    job->pictures = picturesFor(item.input);
    Job& started = *job;
    running_.push_back(std::move(job));
    // A FLAC source is read through its descriptor; one that could not be
    // opened (it was judged no FIFO) is left to ffmpeg, which names why.
    started.source = std::move(source);
    if (started.source->isOpen() && FlacHeader::read(*started.source).sampleRate > 0) {
        startInProcess(started);
    } else {
        started.source.reset();
        startToolPath(started);
    }
}

void HeadlessBatch::startInProcess(Job& job) {
    const quint64 id = job.id;
    const ReadableFile* source = job.source.get();
    const int resultFd = job.pending->descriptor();
    const QString folder = QFileInfo(job.item.output).absolutePath();
    const InProcess::Asked asked = this->asked();
    const ResultTags::PictureRule pictures = job.pictures;
    // The job and its descriptors stay until the end comes back through the
    // event loop (or the batch waits for its workers before it goes).
    workers_.start([this, id, source, resultFd, folder, asked, pictures] {
        auto work = std::make_shared<InProcess::FileWork>(
            InProcess::convertFile(*source, resultFd, folder, asked, stopFlag_, pictures));
        QMetaObject::invokeMethod(
            this, [this, id, work] { inProcessEnded(id, *work); }, Qt::QueuedConnection);
    });
}

void HeadlessBatch::inProcessEnded(quint64 id, const InProcess::FileWork& work) {
    std::unique_ptr<Job> job = takeJob(id);
    if (!job) {
        return;
    }
    // The size of the source that was read, not of what stands at its name now.
    const qint64 sourceBytes = job->source->size();
    job->source.reset();
    if (!stopping_ && !stoppedForLostWorkFolder() && InProcess::needsOtherReader(work.conversion)) {
        // ffmpeg's path, into a temporary file of its own.
        job->pending.reset();
        if (makePending(*job)) {
            Job& again = *job;
            running_.push_back(std::move(job));
            startToolPath(again);
        }
        return;
    }
    const HeadlessItem& item = job->item;
    FileOutcome outcome{item.input, item.output, FileOutcome::State::Stopped, {}};
    if (!stopping_ && !stoppedForLostWorkFolder()) {
        outcome = InProcess::outcomeOf(item.input, item.output, sourceBytes, work, asked());
    }
    if (outcome.state == FileOutcome::State::Converted ||
        outcome.state == FileOutcome::State::NotAsAsked) {
        try {
            job->pending->complete();
        } catch (const AppError& error) {
            outcome = {item.input, item.output, FileOutcome::State::NotConverted,
                       Reasons::cannotWriteIn(error, QFileInfo(item.output).absolutePath())};
        }
        land(*job, outcome);
    }
    job->pending.reset(); // a result not committed goes with it
    finish(outcome);
}

void HeadlessBatch::startToolPath(Job& job) {
    checkTool();
    if (!toolProblem_.isEmpty()) {
        jobEnded(job.id);
        return;
    }
    try {
        // The encode writes where only this program can reach: no other user
        // can put a link in its way there.
        job.scratch = place_.work()->newScratchFolder(QStringLiteral("encode"));
        job.encoded = job.scratch + QStringLiteral("/result.mp3");
    } catch (const AppError& error) {
        job.scratchProblem = error.description();
        job.scratchError = error.number();
        jobEnded(job.id);
        return;
    }
    job.format = FlacHeader::read(job.item.input);
    if (job.format.sampleRate <= 0) {
        startProbe(job);
    } else {
        startEncode(job);
    }
}

void HeadlessBatch::startProbe(Job& job) {
    // The encode needs the rate and channels of a source that is no FLAC file
    // before it starts; other files' events are served while they are probed.
    const FormatProbe::Command probe = FormatProbe::forSource(ffmpeg_, job.item.input);
    job.tool = std::make_unique<Runner::ToolProcess>();
    if (probe.json) {
        job.tool->keepStandardOutput();
    } else {
        job.tool->keepErrorOutput();
    }
    const quint64 id = job.id;
    job.tool->whenEnded([this, id, probe] {
        // Served from the event loop, once the tool's own handler returned.
        QMetaObject::invokeMethod(
            this,
            [this, id, probe] {
                const auto found =
                    std::find_if(running_.begin(), running_.end(),
                                 [id](const std::unique_ptr<Job>& job) { return job->id == id; });
                if (found == running_.end()) {
                    return;
                }
                Job& job = **found;
                if (stopping_) {
                    jobEnded(id);
                    return;
                }
                job.format = FormatProbe::read(probe, job.tool->standardOutput(),
                                               job.tool->errorOutput().lines());
                startEncode(job);
            },
            Qt::QueuedConnection);
    });
    if (!job.tool->start(probe.program, probe.arguments)) {
        // The encode tells what the source holds, or why it cannot read it.
        startEncode(job);
    }
}

void HeadlessBatch::startEncode(Job& job) {
    job.tool = std::make_unique<Runner::ToolProcess>();
    job.tool->keepErrorOutput();
    job.tool->keepStandardOutput(); // the progress report and the digest
    const quint64 id = job.id;
    job.tool->whenEnded([this, id] {
        QMetaObject::invokeMethod(
            this, [this, id] { jobEnded(id); }, Qt::QueuedConnection);
    });
    if (!job.tool->start(ffmpeg_,
                         SingleEncode::ffmpegArguments(job.item.input, job.encoded, options_.kbps,
                                                       job.format, options_.vbr))) {
        job.failedToStart = true;
        jobEnded(id);
    }
}

std::unique_ptr<HeadlessBatch::Job> HeadlessBatch::takeJob(quint64 id) {
    const auto found =
        std::find_if(running_.begin(), running_.end(),
                     [id](const std::unique_ptr<Job>& job) { return job->id == id; });
    if (found == running_.end()) {
        return nullptr;
    }
    std::unique_ptr<Job> job = std::move(*found);
    running_.erase(found);
    return job;
}

void HeadlessBatch::jobEnded(quint64 id) {
    const std::unique_ptr<Job> job = takeJob(id);
    if (!job) {
        return;
    }
    const HeadlessItem& item = job->item;
    FileOutcome outcome{item.input, item.output, FileOutcome::State::NotConverted, {}};
    if (stopping_ || stoppedForLostWorkFolder()) {
        outcome.state = FileOutcome::State::Stopped;
    } else if (!toolProblem_.isEmpty()) {
        outcome.reason = toolProblem_;
    } else if (!job->scratchProblem.isEmpty()) {
        outcome.reason = Reasons::noScratchFolder(AppError(job->scratchError, job->scratchProblem),
                                                  place_.workPath());
    } else {
        outcome = toolOutcome(*job);
    }
    if (outcome.state == FileOutcome::State::Converted ||
        outcome.state == FileOutcome::State::NotAsAsked) {
        try {
            job->pending->fillFrom(job->encoded);
        } catch (const AppError& error) {
            outcome = {item.input, item.output, FileOutcome::State::NotConverted,
                       Reasons::cannotWriteIn(error, QFileInfo(item.output).absolutePath())};
        }
        land(*job, outcome);
    }
    job->pending.reset(); // a result not committed goes with it
    if (!job->scratch.isEmpty()) {
        QDir(job->scratch).removeRecursively();
    }
    finish(outcome);
}

FileOutcome HeadlessBatch::toolOutcome(const Job& job) const {
    const Runner::ToolProcess& tool = *job.tool;
    const QStringList lines = tool.errorOutput().lines();
    const HeadlessItem& item = job.item;
    FileOutcome outcome{item.input, item.output, FileOutcome::State::NotConverted, {}};
    if (job.failedToStart) {
        outcome.reason =
            Reasons::toolCannotStart(QStringLiteral("ffmpeg"), lines, tool.startError());
        if (outcome.reason.isEmpty()) {
            outcome.reason = QStringLiteral("ffmpeg could not start: ") + tool.startError();
        }
        return outcome;
    }
    const QString& partial = job.encoded;
    const int exitCode = tool.endedByItself() ? tool.exitCode() : -1;
    // The encode run decoded the source from start to end: its output tells
    // what the source holds and where decoding ended, the result's headers
    // how much audio came out.
    const Mp3Facts facts = Mp3Facts::read(partial);
    ResultCheck::AudioReading source =
        FfmpegCommand::parseDecodeOutput(lines, exitCode, tool.standardOutput());
    ResultCheck::expectDeclared(source, job.format);
    if (facts.valid && source.decodedSeconds < 0) {
        source.decodedSeconds = facts.seconds;
    }
    const Reasons::ToolRun ran{QStringLiteral("ffmpeg"),
                               exitCode,
                               lines,
                               item.input,
                               partial,
                               job.scratch,
                               place_.place()};
    const qint64 sourceBytes = QFileInfo(item.input).size();
    const JudgeReading::Verdict reading =
        JudgeReading::judge(ran, source, sourceBytes, QFileInfo::exists(partial));
    if (!reading.clean()) {
        outcome.reason = reading.reason;
        return outcome;
    }
    // The encode wrote audio only: the result gets the source's tags and
    // pictures (the tag step makes sure the audio stays as read here).
    const ResultTags::Written tags = ResultTags::copy(
        item.input, partial, ResultMark::made(job.format.md5, options_.kbps, options_.vbr),
        job.pictures);
    const ResultCheck::Verdict verdict =
        InProcess::judgeResult(source, sourceBytes, facts, asked());
    return FinishResult::outcomeOf(item.input, item.output, verdict, tags, facts.kbps);
}

void HeadlessBatch::land(Job& job, FileOutcome& outcome) {
    const HeadlessItem& item = job.item;
    if (outcome.state != FileOutcome::State::Converted &&
        outcome.state != FileOutcome::State::NotAsAsked &&
        outcome.state != FileOutcome::State::Refreshed) {
        return;
    }
    try {
        job.pending->commit();
    } catch (const UnsafeFolder& error) {
        outcome.state = FileOutcome::State::NotConverted;
        outcome.reason = Reasons::unsafeFolder(error.folder());
    } catch (const AppError& error) {
        outcome.state = FileOutcome::State::NotConverted;
        const QString kept = FileGuards::readOnlyResult(item.output);
        outcome.reason = error.number() == ErrNo::PermissionDenied && !kept.isEmpty()
                             ? kept
                             : Reasons::cannotWriteIn(error, QFileInfo(item.output).absolutePath());
    }
}

bool HeadlessBatch::stoppedForLostWorkFolder() {
    if (place_.work() == nullptr || !place_.work()->isGone()) {
        return false;
    }
    stop(Reasons::workFolderGone(place_.workPath()));
    return true;
}

void HeadlessBatch::finish(const FileOutcome& outcome) {
    if (ended_) {
        return;
    }
    outcomes_.append(outcome);
    // What the plan said of the file's name goes with its outcome; a file that
    // ends was started lately, so it is looked for from the latest back.
    for (qsizetype at = qMin<qsizetype>(next_, items_.size()) - 1; at >= 0; --at) {
        if (items_.at(at).input == outcome.input) {
            const QString& note = items_.at(at).note;
            QString& reason = outcomes_.last().reason;
            reason += note.isEmpty() || reason.isEmpty() ? note : QStringLiteral("; ") + note;
            break;
        }
    }
    output_.finished(outcomes_.last());
    startMore();
}

#pragma once

#include "convert/FileOutcome.h"
#include "convert/WorkPlace.h"
#include "convert/inprocess/InProcessStage.h"
#include "convert/parallel/HeadlessItem.h"
#include "convert/parallel/MirrorUpkeep.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class HeadlessObserver;
class ReadableFile;

// The conversion without a window: N files at a time, each written under a
// temporary name beside its final place and renamed into place only after its
// checks. A FLAC source is converted inside the program on a worker thread
// (InProcess: libFLAC to libmp3lame, exact to the sample); any other source
// the user names is encoded by the embedded ffmpeg (SingleEncode).
class HeadlessBatch : public QObject {
public:
    struct Options {
        int kbps = 128;
        int jobs = 1;
        bool skipExisting = false;
        // An existing result is decoded whole, not read from its headers.
        bool verifyExisting = false;
        bool dryRun = false;    // each file is judged as the run would, nothing is written
        int vbr = -1;           // 0 to 9: LAME's variable bitrate -V N instead of `kbps`
        bool overwrite = false; // also replace a file that is not a result of ours
        // The output tree follows the named folders (with skipExisting): a
        // source whose audio is unchanged gets its result's tag rewritten,
        // results of ours whose source is gone are removed, folder covers are
        // copied beside their results.
        bool mirror = false;
        int artMax = 0; // > 0: pictures larger than this many pixels on a side are scaled to fit
    };

    HeadlessBatch(const Options& options, HeadlessObserver& observer);
    ~HeadlessBatch() override;

    // With Options::mirror: the output tree to keep in step besides the
    // results (covers copied, what has no source removed), before run().
    void keepInStep(const MirrorUpkeep::Plan& plan);

    // Converts the items and returns when all are done or the batch was
    // stopped; runs an event loop meanwhile. The exit status: 0 when every file
    // converted as asked, 1 otherwise.
    int run(const QList<HeadlessItem>& items);

    // Stops the running tools and removes their partial files; run() then
    // returns. `reason` goes into the summary.
    void stop(const QString& reason);

    // The program is ending now (a signal): the running files count as stopped
    // and the summary is written. The caller then stops the tools and removes
    // what they left (Interruptions).
    void endNow(const QString& reason);

    const QList<FileOutcome>& outcomes() const { return outcomes_; }
    // What a mirror removed or copied in its output tree, in order.
    const QList<FileOutcome>& upkeep() const { return upkeep_; }

    // The most files that can be converted at a time (`asked` at most) within
    // a limit of `openFiles` open files: each running file holds a few (its
    // source, its result and its folder, and the encode's pipes when ffmpeg
    // reads it), the program some of its own.
    static int jobsWithin(int asked, qint64 openFiles);

    struct Job;

private:
    void prepareTools();
    // Tries ffmpeg once, when the first file needs it.
    void checkTool();
    void startMore();
    void startJob(int index);
    // Makes the result's temporary file and starts the file's conversion,
    // reading the source through `source`, judged no FIFO or device.
    void launch(const HeadlessItem& item, std::unique_ptr<ReadableFile> source);
    // The result's temporary file for the job; false, with the file's
    // outcome given, when it cannot be made.
    bool makePending(Job& job);
    // A mirror's result whose audio is the source's: its tag rewritten.
    void refreshTags(const HeadlessItem& item);
    // What the tag step does with the pictures of `input`'s result.
    ResultTags::PictureRule picturesFor(const QString& input);
    void startInProcess(Job& job);
    void inProcessEnded(quint64 id, const InProcess::FileWork& work);
    // ffmpeg's path, for a source that is no FLAC file.
    void startToolPath(Job& job);
    void startProbe(Job& job);
    void startEncode(Job& job);
    void jobEnded(quint64 id);
    // Renames a result that passed its checks into place; a failure makes the
    // outcome NotConverted with its cause.
    void land(Job& job, FileOutcome& outcome);
    std::unique_ptr<Job> takeJob(quint64 id);
    // How an ffmpeg encode run that ended judges.
    FileOutcome toolOutcome(const Job& job) const;
    InProcess::Asked asked() const { return {options_.kbps, options_.vbr}; }
    void finish(const FileOutcome& outcome);
    void tellEnd();
    // True, with the batch stopped once with the cause, when the work folder
    // was removed under the running batch: no later file could be converted.
    bool stoppedForLostWorkFolder();

    Options options_;
    HeadlessObserver& output_;
    QList<HeadlessItem> items_;
    QList<FileOutcome> outcomes_;
    QList<FileOutcome> upkeep_;
    std::unique_ptr<MirrorUpkeep> mirror_;
    std::vector<std::unique_ptr<Job>> running_;
    quint64 nextId_ = 0;
    int next_ = 0;
    QString ffmpeg_;      // the tool file in the work folder
    QString toolProblem_; // why the tool could not be put in place
    bool toolChecked_ = false;
    QString stopReason_;
    bool stopping_ = false;
    bool startingMore_ = false;
    bool ended_ = false;
    class QEventLoop* loop_ = nullptr;
    WorkPlace place_; // the work folder, with the tool in it
    // Raised to stop the in-process conversions between two frames.
    std::atomic<bool> stopFlag_{false};
    // The threads of the in-process conversions: one per job, one file each
    // at a time. Last, so that it is waited for before the rest goes.
    QThreadPool workers_;
};

#pragma once

#include "convert/parallel/HeadlessObserver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

class PendingFile;

// The console form. On a terminal: one line rewritten in place (files done of
// total, the names being converted, time elapsed and an estimate of the time
// left), and at the end the summary. Otherwise: one line per finished file and
// the summary. Progress, the file lines and the summary go to standard output;
// the files that need attention are listed on standard error. Quiet: nothing
// at all when every file converted as asked; otherwise the summary and that
// list, both on standard error. A stream whose reader has gone (a closed pipe)
// is written no more; the batch goes on.
class ConsoleOutput : public HeadlessObserver {
public:
    struct Settings {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        int terminalColumns = 0; // of `out`; 0: no terminal
        bool quiet = false;
        bool dryRun = false;
        // The bitrate and where it came from, and where the results go, as
        // the summary's last lines say them.
        QString bitrate;
        QString resultsPlace;
    };

    explicit ConsoleOutput(const Settings& settings);

    void begin(int total) override;
    void started(const QString& input) override;
    void finished(const FileOutcome& outcome) override;
    void end(const QString& stopReason) override;
    void notice(const QString& line) override; // on standard error
    void upkeep(const FileOutcome& outcome) override;

    // A line of its own outside the batch (the output folder was made).
    void note(const QString& line);

    // While the named folders are walked, on a terminal only: how many files
    // were found so far, on one line drawn again in place (the live line
    // takes its place once the batch begins). Elsewhere nothing.
    void walking(int found);

    // The texts, for the tests.
    static QString fileLine(int done, int total, const FileOutcome& outcome);
    static QString liveLine(int done, int total, const QStringList& running, qint64 elapsedMs,
                            qint64 leftMs, int columns);
    // The summary for standard output, and the list for standard error (empty
    // when no file needs attention).
    // `upkeep`: what a mirror removed or copied in its output tree.
    static QString summary(const QList<FileOutcome>& outcomes, int total, const QString& stopReason,
                           qint64 elapsedMs, bool dryRun = false,
                           const QList<FileOutcome>& upkeep = {});
    static QString attention(const QList<FileOutcome>& outcomes);
    // The line of one upkeep of the output tree.
    static QString upkeepLine(const FileOutcome& outcome);
    static QString clock(qint64 ms); // "1:05", "1:02:03"
    static QString walkLine(int found);

private:
    void drawLiveLine();
    bool live() const { return settings_.terminalColumns > 0 && !settings_.quiet; }
    void write(std::FILE* stream, const QString& text);

    Settings settings_;
    QStringList heldNotices_; // quiet: told only when the run had problems
    int total_ = 0;
    QStringList running_;
    QList<FileOutcome> outcomes_;
    QList<FileOutcome> upkeep_;
    QElapsedTimer elapsed_;
    QTimer refresh_;
    QList<std::FILE*> closed_; // streams whose reader has gone
};

// `--report FILE`: one JSON object per line and file (input, output, state,
// reason, bitrate in kbps of the result or null, seconds the file took), in
// the order the files ended. Written as a result is: each line as its file
// ends, through the program's own descriptor of a new temporary file beside
// it, which replaces an older report in one rename within that folder when the
// batch ends (also when it is stopped). A name that is a link or anything but
// a regular file, or in a folder other users may change, is refused.
class ReportFile : public HeadlessObserver {
public:
    ReportFile();
    ~ReportFile() override;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // False with `problem` set when the file cannot be written. With
    // `makeFolders`, folders missing on the way are made.
    bool open(const QString& path, QString& problem, bool makeFolders = false);
    // Why the report could not be written to its end; empty when it was.
    QString problem() const { return problem_; }

    void begin(int total) override;
    void started(const QString& input) override;
    void finished(const FileOutcome& outcome) override;
    void notStarted(const QList<FileOutcome>& outcomes) override;
    void end(const QString& stopReason) override;
    void upkeep(const FileOutcome& outcome) override;

    // One line of the report (without its newline).
    static QByteArray line(const FileOutcome& outcome, int kbps, double seconds);
    static QString stateName(FileOutcome::State state);

private:
    void add(const QByteArray& bytes);

    std::unique_ptr<PendingFile> file_;
    QString path_;
    QString problem_;
    QHash<QString, QElapsedTimer> clocks_;
};

// Tells every one of several outputs, in order.
class HeadlessObservers : public HeadlessObserver {
public:
    explicit HeadlessObservers(QList<HeadlessObserver*> outputs) : outputs_(std::move(outputs)) {}
    void begin(int total) override;
    void started(const QString& input) override;
    void finished(const FileOutcome& outcome) override;
    void notStarted(const QList<FileOutcome>& outcomes) override;
    void end(const QString& stopReason) override;
    void notice(const QString& line) override;
    void upkeep(const FileOutcome& outcome) override;

private:
    QList<HeadlessObserver*> outputs_;
};

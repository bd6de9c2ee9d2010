#include "app/HeadlessStart.h"

#include "app/ConsoleOutput.h"
#include "app/ConsolePrompts.h"
#include "common/SettingsStore.h"
#include "common/TextCells.h"
#include "convert/Bitrates.h"
#include "convert/FatNames.h"
#include "convert/FileKey.h"
#include "convert/Reasons.h"
#include "convert/parallel/HeadlessBatch.h"
#include "filelist/DropIntake.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/FileTree.h"
#include "system/HeldFolder.h"
#include "system/Interruptions.h"
#include "system/MainModule.h"
#include "system/OpenFiles.h"
#include "system/Terminal.h"
#include "system/TreeLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>

namespace HeadlessStart {

namespace {

bool storedTruth(const QString& key, int defaultNumber) {
    try {
        return SettingsStore::ReadTruth(key, defaultNumber);
    } catch (const AppError&) {
        return defaultNumber != 0; // an unreadable value counts as never stored
    }
}

// The window's first output folder: the desktop folder when it exists,
// otherwise the home folder.
QString defaultFolder() {
    try {
        QString desktop = Main::DesktopFolder();
        if (Main::IsFolder(desktop)) {
            return desktop;
        }
    } catch (const AppError&) {
    }
    return QDir::homePath();
}

// The signal's words in the summary's "Stopped (...)".
QString stopReason(int signal) {
    const char* name = signal == SIGINT    ? "SIGINT, Ctrl-C"
                       : signal == SIGTERM ? "SIGTERM"
                                           : "SIGHUP";
    return QStringLiteral("by %1").arg(QLatin1String(name));
}

// The summary a signal leaves when the batch cannot say it itself (see
// Interruptions::setLastWords): kept from what the batch told, under a lock
// of its own, as it is read on another thread.
class StopWords : public HeadlessObserver {
public:
    StopWords(QString resultsPlace, bool live, bool dryRun)
        : place_(std::move(resultsPlace)), live_(live), dryRun_(dryRun) {}

    void begin(int total) override {
        const std::lock_guard<std::mutex> lock(lock_);
        total_ = total;
        elapsed_.start();
    }
    void started(const QString& input) override { Q_UNUSED(input); }
    void finished(const FileOutcome& outcome) override {
        const std::lock_guard<std::mutex> lock(lock_);
        outcomes_.append(outcome);
    }
    void end(const QString& stopReason) override { Q_UNUSED(stopReason); }

    Interruptions::LastWords words(int signal) {
        const std::lock_guard<std::mutex> lock(lock_);
        const qint64 ms = elapsed_.isValid() ? elapsed_.elapsed() : 0;
        QString out = live_ ? QStringLiteral("\r\033[K") : QString();
        out += ConsoleOutput::summary(outcomes_, total_, stopReason(signal), ms, dryRun_);
        if (!place_.isEmpty()) {
            out += place_ + QLatin1Char('\n');
        }
        return {out.toLocal8Bit(), ConsoleOutput::attention(outcomes_).toLocal8Bit()};
    }

private:
    std::mutex lock_;
    QString place_;
    bool live_;
    bool dryRun_;
    int total_ = 0;
    QList<FileOutcome> outcomes_;
    QElapsedTimer elapsed_;
};

// Makes the missing --output folder, never inside a folder other users may
// change: the nearest folder that stands is judged (with every folder on its
// way) before anything is made in it. Why it cannot be made, or "".
QString makeOutputFolder(const QString& folder) {
    QString standing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!Main::IsFolder(standing) && standing != QStringLiteral("/")) {
        standing = QFileInfo(standing).path();
    }
    try {
        HeldFolder judged(standing);
    } catch (const UnsafeFolder& error) {
        return Reasons::unsafeFolder(error.folder());
    } catch (const AppError&) {
        // Named in the words of the step that fails below.
    }
    return FileTree::makeFolders(folder);
}

// A report that would take the place of an input or of a result of the run.
QString reportClash(const QString& report, const QList<HeadlessItem>& items) {
    const QString key = FileKey(report).key();
    for (const HeadlessItem& item : items) {
        if (FileKey(item.input).key() == key) {
            return QStringLiteral("the report %1 is an input of this run").arg(report);
        }
    }
    for (const HeadlessItem& item : items) {
        if (!item.output.isEmpty() && FileKey(item.output).key() == key) {
            return QStringLiteral("the report %1 is where a result of this run goes").arg(report);
        }
    }
    return QString();
}

// Why the run may not write into the output folder `folder` while the lock
// of its tree is as found; "" when it may.
QString lockProblem(const TreeLock& lock, const QString& folder, bool keepsInStep) {
    switch (lock.state()) {
    case TreeLock::State::Held:
    case TreeLock::State::NoLockFile:
        return QString();
    case TreeLock::State::Busy:
        return lock.holder().isEmpty()
                   ? QStringLiteral("another run is converting into %1").arg(folder)
                   : QStringLiteral("another run (%1) is keeping %2 in step")
                         .arg(lock.holder(), folder);
    case TreeLock::State::Unfit:
        return QStringLiteral("%1 is not a regular file of this user").arg(lock.path());
    case TreeLock::State::UnsafeFolder:
        // A run that only writes results has each file refused for it.
        return keepsInStep ? Reasons::unsafeFolder(lock.problem()) : QString();
    case TreeLock::State::Failed:
        break;
    }
    return QStringLiteral("cannot take the lock %1: %2").arg(lock.path(), lock.problem());
}

} // namespace

Settings resolve(const CommandLine::ConvertOptions& given) {
    Settings settings;
    settings.options.skipExisting = given.skipExisting;
    settings.options.verifyExisting = given.verifyExisting;
    settings.options.dryRun = given.dryRun;
    settings.options.overwrite = given.overwrite;
    settings.options.mirror = given.mirror;
    settings.options.skipExisting = given.skipExisting || given.mirror;
    settings.options.artMax = given.artMax;
    settings.options.jobs = HeadlessBatch::jobsWithin(
        given.jobs > 0 ? given.jobs : Terminal::usableProcessors(), raiseOpenFileLimit());
    settings.options.kbps = given.kbps;
    settings.options.vbr = given.vbr;
    if (given.vbr >= 0) {
        settings.bitrate = QStringLiteral("Bitrate: variable, V%1.").arg(given.vbr);
    } else if (given.kbps > 0) {
        settings.bitrate = QStringLiteral("Bitrate: %1 kbps.").arg(given.kbps);
    } else {
        // The window's choice; never stored: the window's own first choice.
        const QString stored = SettingsStore::Read(QStringLiteral("kbps"), QString());
        const QString choice = stored.isNull() ? QStringLiteral("128 kbps") : stored;
        settings.options.kbps = Bitrates::parseChoice(choice);
        if (settings.options.kbps == 0) {
            settings.problem = QStringLiteral("the stored bitrate '%1' is not one of the bitrates; "
                                              "give one with --bitrate")
                                   .arg(stored);
            return settings;
        }
        settings.bitrate = QStringLiteral("Bitrate: %1 kbps, %2.")
                               .arg(settings.options.kbps)
                               .arg(stored.isNull() ? QStringLiteral("the window's first choice "
                                                                     "(none stored)")
                                                    : QStringLiteral("the window's stored choice"));
    }
    HeadlessPlan::Destination& destination = settings.destination;
    destination.keepTree = given.keepTree || (given.mirror && given.relativeTo.isEmpty());
    destination.relativeTo = given.relativeTo;
    destination.fatNames = given.fatNames;
    if (given.beside) {
        destination.beside = true;
    } else if (!given.outputFolder.isEmpty()) {
        destination.folder = given.outputFolder;
    } else if (qEnvironmentVariableIsEmpty("HOME")) {
        // The stored folder and the desktop are the home folder's: without one
        // there is no place to take for the results.
        settings.problem = QStringLiteral("HOME is not set: give --output DIR or --beside");
        return settings;
    } else {
        // The window's choice: "Save results to this folder:" first, then
        // "Save results in folder of original file"; --keep-tree needs the folder.
        const bool option1 = storedTruth(QStringLiteral("Option1"), 1);
        const bool option2 = storedTruth(QStringLiteral("Option2"), 0);
        destination.beside = !option1 && option2 && !given.keepTree;
        if (!destination.beside) {
            destination.folder =
                SettingsStore::Read(QStringLiteral("Output Folder"), defaultFolder());
        }
    }
    if (!destination.beside && !Main::IsFolder(destination.folder)) {
        if (given.outputFolder.isEmpty()) {
            settings.problem = QStringLiteral("the window's output folder '%1' does not exist; "
                                              "give one with --output")
                                   .arg(destination.folder);
        } else {
            settings.folderToMake = destination.folder;
        }
    }
    return settings;
}

QString resultsPlace(const HeadlessPlan::Destination& destination, bool dryRun) {
    if (destination.beside) {
        return dryRun ? QStringLiteral("Results would go beside their sources.")
                      : QStringLiteral("Results are beside their sources.");
    }
    return (dryRun ? QStringLiteral("Results would go to %1.")
                   : QStringLiteral("Results are in %1."))
        .arg(destination.folder);
}

QList<HeadlessPlan::Source> intake(const QStringList& paths,
                                   const std::function<void(int found)>& found) {
    QList<HeadlessPlan::Source> sources;
    QElapsedTimer sinceTold;
    sinceTold.start();
    int told = 0;
    // A few times a second: a large tree is walked for a minute or more, and a
    // folder of many thousand files is listed for seconds before its first
    // file is taken. The count never goes back: a name matched while listing
    // may be passed over when taken (a hidden file).
    const auto tell = [&](int count) {
        if (found && count > told && sinceTold.elapsed() >= 200) {
            found(count);
            told = count;
            sinceTold.restart();
        }
    };
    for (const QString& path : paths) {
        bool folder = false;
        try {
            folder = Platform::FileAttributes(path) & Platform::Attr::Directory;
        } catch (const AppError&) {
            folder = false; // cannot be examined: taken as a file, and found missing
        }
        if (!folder) {
            sources.append({path, QString(), {}});
            continue;
        }
        // What the walk leaves out is named after the folder's files.
        AddFolder::LeftOutList leftOut;
        DropIntake::ForEachPath(
            {path}, QStringLiteral("*.flac"), nullptr,
            [&](const QString& file) {
                sources.append({file, path, {}});
                tell(int(sources.size()));
                return true;
            },
            &leftOut, [&](int listed) { tell(int(sources.size()) + listed); },
            AddFolder::FolderNames::EveryDecodableName);
        for (const AddFolder::LeftOut& omission : leftOut) {
            sources.append({omission.path, path, omission.reason});
        }
    }
    return sources;
}

int run(const CommandLine& commandLine) {
    // `tessarine --convert ... | head -1`: once the reader has gone, the batch
    // goes on without writing there, and ends and cleans up as usual.
    Interruptions::ignoreClosedPipes();
    ConsolePrompts consolePrompts;
    setPrompts(&consolePrompts);
    const CommandLine::ConvertOptions& given = commandLine.convert;
    const Settings settings = resolve(given);
    if (!settings.problem.isEmpty()) {
        std::fprintf(stderr, "tessarine: %s\n%s", qPrintable(settings.problem),
                     qPrintable(CommandLine::tryHelp()));
        setPrompts(nullptr);
        return CommandLine::UsageErrorExitCode;
    }
    // A terminal that does not tell its width: $COLUMNS, else 80.
    int columns = 0;
    if (Terminal::isTerminal(1)) {
        columns = Terminal::columns(1);
        if (columns <= 0) {
            columns = qEnvironmentVariableIntValue("COLUMNS");
        }
        columns = columns > 0 ? columns : 80;
    }
    ConsoleOutput::Settings look;
    look.terminalColumns = columns;
    look.quiet = given.quiet;
    look.dryRun = given.dryRun;
    look.bitrate = settings.bitrate;
    look.resultsPlace = resultsPlace(settings.destination, given.dryRun);
    ConsoleOutput console(look);
    const QList<HeadlessPlan::Source> sources =
        intake(commandLine.paths, [&console](int found) { console.walking(found); });
    const QList<HeadlessItem> items = HeadlessPlan::items(sources, settings.destination);
    if (!given.reportFile.isEmpty()) {
        const QString clash = reportClash(given.reportFile, items);
        if (!clash.isEmpty()) {
            std::fprintf(stderr, "%stessarine: %s\n%s", columns > 0 ? "\r\033[K" : "",
                         qPrintable(TextCells::escaped(clash)), qPrintable(CommandLine::tryHelp()));
            setPrompts(nullptr);
            return CommandLine::UsageErrorExitCode;
        }
    }
    ReportFile report;
    QList<HeadlessObserver*> outputs{&console};
    if (!given.reportFile.isEmpty()) {
        // A report inside the output folder still to be made: its folders
        // are made with it, each judged first.
        const QString made = settings.folderToMake;
        const bool inMadeFolder = !made.isEmpty() && !given.dryRun &&
                                  given.reportFile.startsWith(QDir::cleanPath(made) + "/");
        QString why;
        if (!report.open(given.reportFile, why, inMadeFolder)) {
            std::fprintf(stderr, "%stessarine: %s\n", columns > 0 ? "\r\033[K" : "",
                         qPrintable(TextCells::escaped(why)));
            setPrompts(nullptr);
            return 1;
        }
        outputs << &report;
    }
    if (!settings.folderToMake.isEmpty()) {
        if (columns > 0 && !given.quiet) {
            std::fputs("\r\033[K", stdout); // the walk's count goes
        }
        if (given.dryRun) {
            console.note(QStringLiteral("The output folder %1 does not exist; it would be made.")
                             .arg(settings.folderToMake));
        } else {
            const QString why = makeOutputFolder(settings.folderToMake);
            if (!why.isEmpty()) {
                std::fprintf(stderr, "tessarine: cannot make the output folder %s: %s\n",
                             qPrintable(TextCells::escaped(settings.folderToMake)),
                             qPrintable(why));
                setPrompts(nullptr);
                return 1;
            }
            if (!given.quiet) {
                console.note(
                    QStringLiteral("Made the output folder %1.").arg(settings.folderToMake));
            }
        }
    }
    // One run at a time keeps an output tree in step, and no other writes
    // into it meanwhile: a run that keeps it in step holds the tree's lock
    // alone, any other shares it where the tree has a lock file.
    std::unique_ptr<TreeLock> treeLock;
    if (!settings.destination.beside && Main::IsFolder(settings.destination.folder)) {
        const bool keepsInStep = given.mirror && !given.dryRun;
        treeLock = std::make_unique<TreeLock>(settings.destination.folder,
                                              keepsInStep ? TreeLock::Mode::Exclusive
                                                          : TreeLock::Mode::SharedIfPresent);
        const QString why = lockProblem(*treeLock, settings.destination.folder, keepsInStep);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "%stessarine: %s; this run ends without converting anything\n",
                         columns > 0 && !given.quiet ? "\r\033[K" : "",
                         qPrintable(TextCells::escaped(why)));
            setPrompts(nullptr);
            return 1;
        }
    }
    StopWords stopWords(look.resultsPlace, columns > 0 && !given.quiet, given.dryRun);
    outputs << &stopWords;
    HeadlessObservers output(outputs);
    HeadlessBatch batch(settings.options, output);
    if (given.mirror) {
        MirrorUpkeep::Plan plan;
        plan.root = settings.destination.folder;
        plan.scope = HeadlessPlan::mirrorScope(sources, settings.destination);
        plan.dryRun = given.dryRun;
        plan.artMax = given.artMax;
        if (given.fatNames) {
            plan.nameOf = [](const QString& name) {
                const QFileInfo parts(name);
                return FatNames::name(parts.completeBaseName(),
                                      parts.suffix().isEmpty() ? QString()
                                                               : QLatin1Char('.') + parts.suffix());
            };
        }
        batch.keepInStep(plan);
    }
    // Ctrl-C, SIGTERM and SIGHUP: the tools are stopped at once, the summary
    // says what was done, then their partial results and the work folder are
    // removed and the program ends as the signal ends it.
    // Should the batch be held up in a call that waits (a read, a write to a
    // full pipe), the summary is said for it.
    Interruptions::installSignalHandlers(
        [&batch](int signal) { batch.endNow(stopReason(signal)); });
    Interruptions::setLastWords([&stopWords](int signal) { return stopWords.words(signal); });
    int status = batch.run(items);
    // From here on a signal ends the program without the batch.
    Interruptions::installSignalHandlers({});
    Interruptions::setLastWords({});
    if (!report.problem().isEmpty()) {
        std::fprintf(stderr, "tessarine: %s\n", qPrintable(report.problem()));
        status = qMax(status, 1);
    }
    setPrompts(nullptr);
    return status;
}

} // namespace HeadlessStart

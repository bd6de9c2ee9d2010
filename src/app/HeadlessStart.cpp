#include "app/HeadlessStart.h"

#include "app/ConsoleOutput.h"
#include "app/ConsolePrompts.h"
#include "common/SettingsStore.h"
#include "convert/Bitrates.h"
#include "convert/parallel/HeadlessBatch.h"
#include "filelist/DropIntake.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/FileTree.h"
#include "system/Interruptions.h"
#include "system/MainModule.h"
#include "system/OpenFiles.h"
#include "system/Terminal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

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

} // namespace

Settings resolve(const CommandLine::ConvertOptions& given) {
    Settings settings;
    settings.options.skipExisting = given.skipExisting;
    settings.options.verifyExisting = given.verifyExisting;
    settings.options.dryRun = given.dryRun;
    settings.options.overwrite = given.overwrite;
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
    destination.keepTree = given.keepTree;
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
            &leftOut, [&](int listed) { tell(int(sources.size()) + listed); });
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
    if (!settings.folderToMake.isEmpty()) {
        if (given.dryRun) {
            console.note(QStringLiteral("The output folder %1 does not exist; it would be made.")
                             .arg(settings.folderToMake));
        } else {
            const QString why = FileTree::makeFolders(settings.folderToMake);
            if (!why.isEmpty()) {
                std::fprintf(stderr, "tessarine: cannot make the output folder %s: %s\n",
                             qPrintable(settings.folderToMake), qPrintable(why));
                setPrompts(nullptr);
                return 1;
            }
            if (!given.quiet) {
                console.note(
                    QStringLiteral("Made the output folder %1.").arg(settings.folderToMake));
            }
        }
    }
    ReportFile report;
    QList<HeadlessObserver*> outputs{&console};
    if (!given.reportFile.isEmpty()) {
        QString why;
        if (!report.open(given.reportFile, why)) {
            std::fprintf(stderr, "tessarine: %s\n", qPrintable(why));
            setPrompts(nullptr);
            return 1;
        }
        outputs << &report;
    }
    HeadlessObservers output(outputs);
    const QList<HeadlessItem> items = HeadlessPlan::items(
        intake(commandLine.paths, [&console](int found) { console.walking(found); }),
        settings.destination);
    HeadlessBatch batch(settings.options, output);
    // Ctrl-C, SIGTERM and SIGHUP: the tools are stopped at once, the summary
    // says what was done, then their partial results and the work folder are
    // removed and the program ends as the signal ends it.
    Interruptions::installSignalHandlers([&batch](int signal) {
        const char* name = signal == SIGINT    ? "SIGINT, Ctrl-C"
                           : signal == SIGTERM ? "SIGTERM"
                                               : "SIGHUP";
        batch.endNow(QStringLiteral("by %1").arg(QLatin1String(name)));
    });
    const int status = batch.run(items);
    // From here on a signal ends the program without the batch.
    Interruptions::installSignalHandlers({});
    setPrompts(nullptr);
    return status;
}

} // namespace HeadlessStart

#include "app/HeadlessStart.h"

#include "app/ConsolePrompts.h"
#include "common/SettingsStore.h"
#include "convert/Bitrates.h"
#include "convert/HeadlessBatch.h"
#include "convert/HeadlessOutput.h"
#include "filelist/DropIntake.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/Interruptions.h"
#include "system/MainModule.h"
#include "system/OpenFiles.h"
#include "system/Terminal.h"

#include <QDir>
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
    settings.options.overwrite = given.overwrite;
    settings.options.jobs = HeadlessBatch::jobsWithin(
        given.jobs > 0 ? given.jobs : Terminal::usableProcessors(), raiseOpenFileLimit());
    settings.options.kbps = given.kbps;
    if (settings.options.kbps == 0) {
        const QString stored =
            SettingsStore::Read(QStringLiteral("kbps"), QStringLiteral("128 kbps"));
        settings.options.kbps = Bitrates::parseChoice(stored);
        if (settings.options.kbps == 0) {
            settings.problem = QStringLiteral("the stored bitrate '%1' is not one of the bitrates; "
                                              "give one with --bitrate")
                                   .arg(stored);
            return settings;
        }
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
        settings.problem =
            QStringLiteral(
                "output folder '%1': Folder does not exist. Please select another folder.")
                .arg(destination.folder);
    }
    return settings;
}

QList<HeadlessPlan::Source> intake(const QStringList& paths) {
    QList<HeadlessPlan::Source> sources;
    for (const QString& path : paths) {
        bool folder = false;
        try {
            folder = Platform::FileAttributes(path) & Platform::Attr::Directory;
        } catch (const AppError&) {
            folder = false; // cannot be examined: taken as a file, and found missing
        }
        if (!folder) {
            sources.append({path, QString()});
            continue;
        }
        DropIntake::ForEachPath({path}, QStringLiteral("*.flac"), nullptr,
                                [&](const QString& found) {
                                    sources.append({found, path});
                                    return true;
                                });
    }
    return sources;
}

int run(const CommandLine& commandLine) {
    ConsolePrompts consolePrompts;
    setPrompts(&consolePrompts);
    const Settings settings = resolve(commandLine.convert);
    if (!settings.problem.isEmpty()) {
        std::fprintf(stderr, "tessarine: %s\n%s", qPrintable(settings.problem),
                     qPrintable(CommandLine::usage()));
        setPrompts(nullptr);
        return CommandLine::UsageErrorExitCode;
    }
    const QList<HeadlessItem> items =
        HeadlessPlan::items(intake(commandLine.paths), settings.destination);
    // A terminal that does not tell its width: $COLUMNS, else 80.
    int columns = 0;
    if (Terminal::isTerminal(1)) {
        columns = Terminal::columns(1);
        if (columns <= 0) {
            columns = qEnvironmentVariableIntValue("COLUMNS");
        }
        columns = columns > 0 ? qMax(columns, 20) : 80;
    }
    ConsoleOutput output(stdout, columns);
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

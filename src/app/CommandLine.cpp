#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded &&
                   (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            result.action = Action::Help;
            return result;
        } else if (!optionsEnded &&
                   (arg == QLatin1String("--version") || arg == QLatin1String("-v"))) {
            result.action = Action::Version;
            return result;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            result.action = Action::Error;
            result.errorText = QStringLiteral("tessarine: unknown option '%1'").arg(arg);
            return result;
        } else if (!arg.isEmpty()) {
            // Relative names are taken from the folder the program was started in.
            result.paths << QDir::cleanPath(QFileInfo(arg).absoluteFilePath());
        }
    }
    return result;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: tessarine [FILE|FOLDER]...\n"
        "Converts FLAC files to MP3 files in one window.\n"
        "Files named here are added to the list; folders are searched with all their\n"
        "subfolders and every file found is added.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n");
}

QString CommandLine::versionText() {
    return QStringLiteral("Tessarine %1\n").arg(QStringLiteral(TESSARINE_VERSION));
}

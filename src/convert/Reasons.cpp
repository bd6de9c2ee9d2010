#include "convert/Reasons.h"

#include "system/AppError.h"
#include "system/FileIdentity.h"
#include "system/HeldFolder.h"
#include "system/MainModule.h"

#include <QRegularExpression>

#include <optional>

namespace Reasons {

namespace {

QString othersCanReplace() {
    return QStringLiteral("other users can replace what is written there");
}

bool has(const QString& line, const char* words) {
    return line.contains(QLatin1String(words), Qt::CaseInsensitive);
}

// The folder that holds the path, without a trailing separator.
QString folderOf(const QString& path) {
    const QString folder = Main::FolderPart(path);
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

// The line names the path (ffmpeg writes "file:<path>: <why>").
bool names(const QString& line, const QString& path) {
    return !path.isEmpty() && line.contains(path);
}

// The words of one error number met writing in a folder: `folder` names the
// folder, or is none where the sentence has named it already ("it").
using FolderWords = QString (*)(const std::optional<QString>& folder);

QString fullDiskIn(const std::optional<QString>& folder) {
    return folder ? diskFull(*folder) : diskFull();
}

QString noPermissionIn(const std::optional<QString>& folder) {
    return QStringLiteral("no permission to write in %1")
        .arg(folder ? *folder : QStringLiteral("it"));
}

QString missingFolder(const std::optional<QString>& folder) {
    return folder ? QStringLiteral("the folder %1 does not exist").arg(*folder)
                  : QStringLiteral("it does not exist");
}

// Every error number worded on its own when writing in a folder fails, in one
// place for each sentence that words one (a result's folder, the tool folder).
struct NumberWords {
    int number;
    FolderWords words;
};

constexpr NumberWords WritingErrors[] = {
    {ErrNo::DiskFull, fullDiskIn},
    {ErrNo::PermissionDenied, noPermissionIn},
    {ErrNo::PathNotFound, missingFolder},
    {ErrNo::FileNotFound, missingFolder},
};

// The words of `error` met writing in a folder (see WritingErrors); a number
// not there is worded by its description, with the folder when named.
QString writingError(const AppError& error, const std::optional<QString>& folder) {
    for (const NumberWords& known : WritingErrors) {
        if (known.number == error.number()) {
            return known.words(folder);
        }
    }
    return folder ? error.description() + QStringLiteral(" (") + *folder + QLatin1Char(')')
                  : error.description();
}

} // namespace

ToolCause fromToolOutput(const QStringList& lines, const QString& input, const QString& output) {
    const QString outputFolder = folderOf(output);
    // The last cause a tool names is the one that stopped it.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString& line = *it;
        const bool aboutInput = names(line, input) && !names(line, output);
        // The causes on the output's side are worded as the error numbers are.
        const auto writing = [&](int number) {
            return cannotWriteIn(AppError(number), outputFolder);
        };
        if (has(line, "No space left on device") || has(line, "Disk quota exceeded")) {
            return {writing(ErrNo::DiskFull)};
        }
        if (has(line, "Permission denied") || has(line, "Operation not permitted")) {
            return {aboutInput ? QStringLiteral("no permission to read %1").arg(input)
                               : writing(ErrNo::PermissionDenied)};
        }
        if (has(line, "Read-only file system")) {
            return {writing(ErrNo::PermissionDenied) + QStringLiteral(" (the disk is read-only)")};
        }
        if (has(line, "No such file or directory") || has(line, "Not a directory")) {
            return {aboutInput ? QStringLiteral("%1 does not exist").arg(input)
                               : writing(ErrNo::PathNotFound)};
        }
        if (has(line, "Is a directory")) {
            return {QStringLiteral("%1 is a folder").arg(aboutInput ? input : output)};
        }
        if (has(line, "Error while decoding stream") || has(line, "decode_frame() failed") ||
            has(line, "invalid residual") || has(line, "invalid sync code")) {
            return {QStringLiteral("the source is damaged (%1)").arg(line), true};
        }
        if ((aboutInput && has(line, "Invalid data found when processing input")) ||
            has(line, "Cannot determine format of input stream") ||
            has(line, "does not contain any stream") ||
            has(line, "Output file is empty, nothing was encoded")) {
            return {
                QStringLiteral("not a FLAC file (%1 holds no audio ffmpeg can read)").arg(input),
                true};
        }
    }
    return {};
}

QString diskFull(const QString& where) {
    const QString words = QStringLiteral("the disk is full");
    return where.isEmpty() ? words : words + QStringLiteral(" (") + where + QLatin1Char(')');
}

QString fullDiskOf(const ToolRun& run) {
    if (run.wroteIn.isEmpty() || !hasLessRoomThan(run.wroteIn, FullDiskRoom)) {
        return QString();
    }
    // Named by the temporary folder, as the user knows it, not by the scratch
    // folder inside it that is gone by the time the words are read.
    return diskFull(run.tool + QStringLiteral(" writing in the temporary folder ") +
                    run.temporaryFolder);
}

ToolCause causeOf(const ToolRun& run) {
    if (const QString full = fullDiskOf(run); !full.isEmpty()) {
        return {full};
    }
    return fromToolOutput(run.lines, run.input, run.output);
}

QString noScratchFolder(const AppError& error, const QString& workFolder) {
    if (error.number() == ErrNo::DiskFull) {
        return diskFull(QStringLiteral("the work folder in ") + Main::FolderPart(workFolder));
    }
    return QStringLiteral("no scratch folder could be made in the work folder: ") +
           error.description();
}

QString toolFailure(const ToolRun& run) {
    if (run.exitCode < 0) {
        return run.tool + QStringLiteral(" could not be started");
    }
    if (const ToolCause known = causeOf(run); !known.isEmpty()) {
        return known.reason;
    }
    const QString last = lastErrorLine(run.lines);
    return run.tool + QStringLiteral(" failed (exit code %1%2)")
                          .arg(run.exitCode)
                          .arg(last.isEmpty() ? QString() : QStringLiteral(": ") + last);
}

QString cannotWriteIn(const AppError& error, const QString& folder) {
    if (const auto* unsafe = dynamic_cast<const UnsafeFolder*>(&error)) {
        return unsafeFolder(unsafe->folder());
    }
    return writingError(error, folder);
}

QString toolCannotStart(const QString& toolName, const QStringList& lines,
                        const QString& startError) {
    const QString cannot = toolName + QStringLiteral(" could not start: ");
    // The loader's words: "error while loading shared libraries: libx.so.1: cannot open
    // shared object file: No such file or directory" (or "file too short", ...).
    static const QRegularExpression loader(
        QStringLiteral("error while loading shared libraries: ([^:]+): (.*)$"));
    for (const QString& line : lines) {
        const auto m = loader.match(line);
        if (m.hasMatch()) {
            const QString library = m.captured(1).trimmed();
            const QString why = m.captured(2);
            if (has(why, "No such file or directory")) {
                return cannot + QStringLiteral("the shared library %1 is missing").arg(library);
            }
            return cannot +
                   QStringLiteral("the shared library %1 cannot be loaded (%2)").arg(library, why);
        }
        if (has(line, "version `") && has(line, "not found")) {
            return cannot + QStringLiteral("a shared library is too old (%1)").arg(line);
        }
    }
    if (!startError.isEmpty()) {
        if (has(startError, "Permission denied")) {
            return cannot + QStringLiteral("no permission to run it (%1)").arg(startError);
        }
        if (has(startError, "No such file or directory")) {
            return cannot + QStringLiteral("the program file is missing (%1)").arg(startError);
        }
        return cannot + startError;
    }
    return QString();
}

QString lastErrorLine(const QStringList& lines) {
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (has(*it, "error") || has(*it, "fatal") || has(*it, "failed") || has(*it, "can't") ||
            has(*it, "cannot") || has(*it, "could not")) {
            return *it;
        }
    }
    return lines.isEmpty() ? QString() : lines.last();
}

QString toolFolderNoExec(const QString& folder) {
    return QStringLiteral("The tool folder %1 cannot be used: programs cannot run there (its "
                          "file system is mounted noexec); set TEMP to a folder on another "
                          "file system")
        .arg(folder);
}

QString toolFolderUnusable(const QString& folder, const AppError& error, bool shared) {
    const QString why = shared ? othersCanReplace() : writingError(error, std::nullopt);
    return QStringLiteral("The tool folder %1 cannot be used: %2").arg(folder, why);
}

QString toolFolderNotAFolder(const QString& folder) {
    return QStringLiteral("The tool folder %1 cannot be used: it is not a folder").arg(folder);
}

QString workFolderGone(const QString& folder) {
    return QStringLiteral("the work folder %1 was removed while the batch ran").arg(folder);
}

QString keptOtherUsersFile(const QString& output) {
    return QStringLiteral("kept: %1 belongs to another user").arg(output);
}

QString folderAtResult(const QString& output) {
    return QStringLiteral("a folder stands at %1").arg(output);
}

QString unsafeFolder(const QString& folder) {
    return QStringLiteral("the folder %1 is not safe: %2").arg(folder, othersCanReplace());
}

} // namespace Reasons

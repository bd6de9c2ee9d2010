/*
 * Words the reasons a file of a batch is not converted. Each guard returns its reason, or an empty
 * string when the file passes, and refuse() runs them in one fixed order, gated by Rules. It stops
 * at the first reason, so an earlier guard hides every later one. The name guards come first, then
 * the result folder's safety before anything at the output path is read, then what kind of file
 * stands at each path, then the program's mark, then read-only. laterWins, earlierWins,
 * numberedName and notBelowRoot only word a case that their callers decide.
 */
#include "convert/FileGuards.h"

#include "convert/PendingResult.h"
#include "convert/Reasons.h"
#include "convert/ResultMark.h"
#include "system/HeldFolder.h"
#include "system/PendingFile.h"
#include "system/RegularFile.h"

#include <QFileInfo>

namespace FileGuards {

QString notRegularSource() {
    return QStringLiteral("not a regular file");
}

QString notRegular(const QString& source, const QString& output) {
    // The source is judged before the output. A missing source passes here, because unreachable()
    // words that case.
    if (kindOf(source) == FileKind::Other) {
        return notRegularSource();
    }
    switch (kindOf(output)) {
    case FileKind::Other:
        return QStringLiteral("not a regular file: ") + output;
    case FileKind::Folder:
        return Reasons::folderAtResult(output);
    // A missing output is a result still to be made, and a regular one is left to the later
    // guards, so both pass.
    case FileKind::Missing:
    case FileKind::Regular:
        break;
    }
    return QString();
}

QString unreachable(const QString& source) {
    // Only a missing source gets a reason here. Anything that stands at the path, even a FIFO, is
    // left to notRegular().
    if (kindOf(source) != FileKind::Missing) {
        return QString();
    }
    return isOutOfReach(source) ? QStringLiteral("no permission to reach it: a folder on its way "
                                                 "is closed to this user")
                                : QStringLiteral("the file is missing");
}

QString unsafeResultFolder(const QString& output) {
    try {
        // The object exists only for the check its constructor makes, and it is released as soon
        // as the try block ends.
        const HeldFolder folder(QFileInfo(output).path());
    } catch (const UnsafeFolder& error) {
        return Reasons::unsafeFolder(error.folder());
    } catch (const AppError&) {
        // Missing or closed: said where the result is written.
    }
    return QString();
}

QString replacesInput(const QString& namedInput, bool itself) {
    return itself ? QStringLiteral("the output would replace the input file itself")
                  : QStringLiteral("the output would replace %1, an input of this batch")
                        .arg(namedInput);
}

QString readOnlyResult(const QString& output) {
    if (!isReadOnlyFile(output)) {
        return QString();
    }
    // A read-only file of another user gets the ownership wording. The user's own file gets
    // PendingResult's read-only wording.
    return isOtherUsersFile(output) ? Reasons::keptOtherUsersFile(output)
                                    : PendingResult::readOnlyReason(output);
}

QString laterWins(const QString& laterInput) {
    return QStringLiteral("its result was replaced by that of %1, which has the same output file")
        .arg(laterInput);
}

QString earlierWins(const QString& output, const QString& earlierInput) {
    return QStringLiteral("%1 is also the result of %2, which is converted")
        .arg(output, earlierInput);
}

QString numberedName(const QString& name, const QString& takenName, const QString& earlierInput) {
    return QStringLiteral("named '%1': '%2' is the result of %3")
        .arg(name, takenName, earlierInput);
}

QString notBelowRoot(const QString& root) {
    return QStringLiteral("not below the --relative-to folder %1").arg(root);
}

QString keptAsNotOurs(const QString& output, bool overwrite) {
    if (overwrite) {
        return QString();
    }
    // Read through the program's own descriptor, never following a link at
    // the name: a link, or a file of another user, is never ours.
    const ReadableFile file(output, ReadableFile::Rule::Result);
    // A missing output has nothing to keep. A path that could not be opened and holds neither a
    // regular file nor nothing (a FIFO, device, socket or folder) is left to notRegular().
    // Anything else goes on to the mark check.
    if (file.missing() || (!file.isOpen() && kindOf(output) != FileKind::Regular &&
                           kindOf(output) != FileKind::Missing)) {
        return QString(); // nothing there, or what no tool may open (named elsewhere)
    }
    // Only a file whose mark says it is ours passes. Any other file is kept.
    if (ResultMark::read(file).ours) {
        return QString();
    }
    return QStringLiteral("kept: %1 is not a result of this program; --overwrite replaces it")
        .arg(QFileInfo(output).fileName());
}

QString refuse(const FileKey& input, const FileKey& output, const BatchInputs* inputs,
               const Rules& rules) {
    QString why;
    if (rules.onNames) {
        // Example: a missing input returns "the file is missing" here, and the output is never
        // looked at.
        why = unreachable(input.path());
        if (why.isEmpty() && inputs != nullptr) {
            if (const QString named = inputs->namedBy(output); !named.isEmpty()) {
                // "Itself" is true when the batch names this very input path, or when both keys
                // lead to one file, for example through a hard link.
                why = replacesInput(named, named == input.path() || output.sameFile(input));
            }
        }
    }
    if (why.isEmpty() && rules.atPaths) {
        // This runs before notRegular() and keptAsNotOurs(), so nothing at an output path inside
        // an unsafe folder is opened.
        why = unsafeResultFolder(output.path());
        if (why.isEmpty()) {
            why = notRegular(input.path(), output.path());
        }
        if (why.isEmpty() && rules.notOurs) {
            why = keptAsNotOurs(output.path(), rules.overwrite);
        }
    }
    // The read-only guard does not depend on atPaths, so `--convert` can ask for it alone in a
    // later call.
    if (why.isEmpty() && rules.readOnly) {
        why = readOnlyResult(output.path());
    }
    return why;
}

} // namespace FileGuards

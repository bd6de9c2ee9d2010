#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class AppError;

// Short reasons in the user's words, with the path concerned, made from what a
// tool wrote on its error output (the tool's own words, such as "Permission
// denied" or "No space left on device") or from a failure of the program's own.
namespace Reasons {

// A cause a tool named on its error output: the reason in words, and whether
// it is about the audio the source holds (damaged, no FLAC at all), which the
// result check words on its own.
struct ToolCause {
    QString reason;
    bool aboutSourceAudio = false;
    bool isEmpty() const { return reason.isEmpty(); }
};

// The reason of a tool run that failed on one file, from its kept error output.
// The input is what the tool read and the output what it wrote. Empty when the
// output shows none of the known causes.
//   "no permission to read <input>", "no permission to write in <folder>",
//   "the disk is full (<folder>)", "the folder <folder> does not exist",
//   "<input> does not exist", "not a FLAC file (<input> holds no audio ffmpeg can
//   read)", "the source is damaged (<the decoder's words>)"
ToolCause fromToolOutput(const QStringList& lines, const QString& input, const QString& output);

// The one wording of a full disk: "the disk is full", or with where it was
// found: "the disk is full (<where>)".
QString diskFull(const QString& where = QString());

// How little room may be left where a tool wrote, after it failed, for the
// failure to be a full disk.
constexpr qint64 FullDiskRoom = qint64(64) * 1024;

// One tool run that failed on one file, as both batches know it.
struct ToolRun {
    QString tool;            // "ffmpeg", "LAME"
    int exitCode = -1;       // -1: it could not be started
    QStringList lines;       // its kept error output
    QString input;           // what it read
    QString output;          // what it wrote
    QString wroteIn;         // the folder it wrote in (this file's scratch folder)
    QString temporaryFolder; // the folder the user knows that one under (TEMP)
};

// "the disk is full (<tool> writing in the temporary folder <temporaryFolder>)"
// when less than FullDiskRoom is left in `wroteIn`; empty otherwise.
QString fullDiskOf(const ToolRun& run);

// The known cause of a failed run: the disk it wrote on is full (less than
// FullDiskRoom left in `wroteIn`: "the disk is full (ffmpeg writing in the
// temporary folder <temporaryFolder>)"), else a cause its output names
// (fromToolOutput). Empty when none is known.
ToolCause causeOf(const ToolRun& run);

// The words for a failed run: "<tool> could not be started", its known cause
// (causeOf), else "<tool> failed (exit code <n>: <its last error line>)".
QString toolFailure(const ToolRun& run);

// Why no scratch folder for one file could be made in the batch's work folder:
// "the disk is full (the work folder in <folder>/)", else "no scratch folder
// could be made in the work folder: <the error's description>".
QString noScratchFolder(const AppError& error, const QString& workFolder);

// Why a result cannot be written in a folder, in the words both batches use:
// "no permission to write in <folder>", "the folder <folder> does not exist",
// "the disk is full (<folder>)", a folder on the way others can change (an
// UnsafeFolder: unsafeFolder()), else the error's description and the folder.
QString cannotWriteIn(const AppError& error, const QString& folder);

// The reason a tool could not start, from the loader's words on its error output
// or the system's start failure: "ffmpeg could not start: the shared library
// libmp3lame.so.0 is missing". Empty when nothing known shows.
QString toolCannotStart(const QString& toolName, const QStringList& lines,
                        const QString& startError);

// The last line of the output that reads like an error, for causes not known above.
QString lastErrorLine(const QStringList& lines);

// Why the tool folder cannot be used, as a sentence: "The tool folder <folder>
// cannot be used: no permission to write in it" (or: it does not exist, the
// disk is full, ...).
// With `shared`: the folder lets other users replace what is written in it.
QString toolFolderUnusable(const QString& folder, const AppError& error, bool shared = false);

// "The tool folder <folder> cannot be used: it is not a folder" (TEMP names a
// file).
QString toolFolderNotAFolder(const QString& folder);

// Why an older file at the output path is kept: it belongs to another user
// ("kept: <output> belongs to another user").
QString keptOtherUsersFile(const QString& output);

// Why a file is not converted because a folder stands at its output path:
// "a folder stands at <output>".
QString folderAtResult(const QString& output);

// Why a result is not written where it should go: a folder on the way lets
// other users replace what is written there ("the folder <folder> is not safe:
// other users can replace what is written there"), the same cause as a shared
// tool folder's.
QString unsafeFolder(const QString& folder);

// Why a batch stopped: its work folder was removed while it ran ("the work
// folder <folder> was removed while the batch ran").
QString workFolderGone(const QString& folder);

// Why the tools cannot run from the tool folder, and what to do: "The tool
// folder <folder> cannot be used: programs cannot run there (its file system
// is mounted noexec); set TEMP to a folder on another file system".
QString toolFolderNoExec(const QString& folder);

} // namespace Reasons

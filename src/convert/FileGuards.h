#pragma once

#include "convert/FileKey.h"

#include <QString>
#include <QStringList>

// Guards about one file, taken before any tool touches it, by the window's
// batch and by `tessarine --convert` alike.
namespace FileGuards {

// Why the file cannot be converted because of what stands at its paths: a
// FIFO, a device or a socket as the source ("not a regular file") or at the
// output path ("not a regular file: <output>"), which no tool may open and
// wait on, or a folder at the output path ("a folder stands at <output>").
// Empty when both are fine (or missing, which is told elsewhere).
QString notRegular(const QString& source, const QString& output);

// The words for a source that is no regular file ("not a regular file"), as
// notRegular() gives them, for a source judged through its descriptor.
QString notRegularSource();

// Why the source cannot be read at all: nothing stands at its path ("the file
// is missing"), or a folder on its way is closed to this user ("no permission
// to reach it: a folder on its way is closed to this user"). Empty when
// something stands there.
QString unreachable(const QString& source);

// Why no result may be written at the output path: its own folder, or a
// folder on the way to it, lets other users replace what is written there
// (Reasons::unsafeFolder). Judged before anything at the output path is
// looked at, so nothing is read from or made in such a folder. Empty when the
// folders are safe, or when a folder is still to be made (judged as it is made).
QString unsafeResultFolder(const QString& output);

// Why a file is not converted because its output path names an input of the
// batch, which would be lost: the input itself ("the output would replace the
// input file itself") or another input ("the output would replace <input>, an
// input of this batch").
QString replacesInput(const QString& namedInput, bool itself);

// Why a file is not converted because the older result at its output path is
// read-only, which is kept ("the older result is read-only and was kept:
// <output>", or, for a file of another user, "kept: <output> belongs to another
// user"); empty when the output path holds no read-only file.
QString readOnlyResult(const QString& output);

// Two inputs of one batch whose results have one output file. Each batch has
// its own rule, as its flow allows:
//
// Later wins: the window's batch works through its list one file at a time
// and writes each result as it comes, so a later input's result replaces the
// earlier one's; the earlier input is then named with laterWins(<later input>)
// ("its result was replaced by that of <later input>, which has the same
// output file").
QString laterWins(const QString& laterInput);
//
// Earlier wins: `tessarine --convert` plans its files before any runs, so the
// first input keeps the output and a later one is not converted, named with
// earlierWins(<output>, <earlier input>) ("<output> is also the result of
// <earlier input>, which is converted").
QString earlierWins(const QString& output, const QString& earlierInput);
//
// Both keep a result: with names for a FAT or exFAT card, where "A.mp3" and
// "a.mp3" are one name, a later input's result is numbered ("X (2).mp3") and
// that is said with it: numberedName("X (2).mp3", "X.mp3", <earlier input>)
// ("named 'X (2).mp3': 'X.mp3' is the result of <earlier input>").
QString numberedName(const QString& name, const QString& takenName, const QString& earlierInput);

// Why a source is not converted with --relative-to ROOT: its clean absolute
// path is not below ROOT ("not below the --relative-to folder ROOT"), so it
// has no place under the output folder.
QString notBelowRoot(const QString& root);

// Why `--convert` keeps the file at the output path: it is not a result of
// this program ("kept: song.mp3 is not a result of this program; --overwrite
// replaces it"): a result of ours is a regular file that carries the mark
// (ResultMark) and belongs to the user running the program, not a link. Empty
// when nothing is there, it is ours, or the user asked to replace it
// (`overwrite`).
QString keptAsNotOurs(const QString& output, bool overwrite);

// Which guards of refuse() a batch asks for at one moment of its flow.
struct Rules {
    // The guards on names, which need every input of the batch: the file is
    // gone or out of reach, its output names an input. `tessarine --convert`
    // judges these when it plans its files; the window as each file comes.
    bool onNames = true;
    // The guards on what stands at the paths: an unsafe result folder, what
    // is no regular file, a file kept as not ours (with `notOurs`).
    bool atPaths = true;
    // Keep what is not a result of this program (`--convert`), unless the
    // user asked to replace it (`overwrite`).
    bool notOurs = false;
    bool overwrite = false;
    // Keep a read-only older result. `--convert` asks this after seeing
    // whether that result is up to date (a result up to date is not refused).
    bool readOnly = true;
};

// Every guard about one file, in one order for both batches, on the keys of
// its input and output made once for the item: the file is gone or out of
// reach (unreachable), its output names an input of the batch
// (replacesInput), the result folder is unsafe (unsafeResultFolder), a path
// holds no regular file (notRegular), the older result is not ours
// (keptAsNotOurs), it is read-only (readOnlyResult). The first reason, empty
// when none stops the file. `inputs` may be null when `rules.onNames` is off.
QString refuse(const FileKey& input, const FileKey& output, const BatchInputs* inputs,
               const Rules& rules);

} // namespace FileGuards

#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>

#include <optional>

// Damaged and unusual inputs, and the places they go to, written out once:
// for each case the files to convert, the bitrate, and what becomes of each
// file, as the window's batch and `tessarine --convert` must end it. Where the
// two differ on purpose, the case says so for each of them.
namespace HostileCases {

// The fixtures every case draws from, made once with this machine's ffmpeg
// into one folder, and what an independent reader (ffprobe) measured of the
// damaged ones while they were made.
struct Fixtures {
    QString folder;
    qint64 flippedFrameSample = -1; // first sample of the frame whose bits were flipped
    qint64 cutSamples = -1;         // samples cut away with the last frame

    // Makes every fixture in `folder`; false when one could not be made.
    bool make(const QString& into);
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
};

// A file of the batch: its path under the input folder, copied from a fixture
// (none: the path names no file), made a hard link of an input before it, or
// a FIFO made there.
struct Input {
    QString path;
    QString fixture;
    QString hardLinkOf{};
    bool fifo = false;
};

// What becomes of one file. In `reason`, %IN%, %OUT% and %ROOT% stand for the
// input folder, the output folder and the test's own folder.
struct Outcome {
    QString input; // as in Input::path
    FileOutcome::State state = FileOutcome::State::Converted;
    QString reason;
    int kbps = 0; // the bitrate of the result written for it at %OUT%/<stem>.mp3; 0: none
    // When set: the pictures of that result as another tag reader finds them,
    // each "<MIME type> <its bytes in hex>".
    std::optional<QStringList> pictures{};
};

// What is done to the places around the batch before it runs.
enum class Setup {
    None,
    OlderResult,         // a result of ours stands at the output path of `outputOf`
    ReadOnlyOlderResult, // the same, read-only (mode 0444)
    OutputIsLinkToInput, // the output path of `outputOf` is a symbolic link to it
    OutputIsHardLinkOfInput,
    OutputFolderIsLinkToInputFolder,
    ReadOnlyOutputFolder,
    FullOutputFolder,    // a disk of 256 KB: too small for the first result
    FullToolFolder,      // TEMP a disk of 600 KB: the tools fit, not the first file's work
    OutputFolderRemoved, // removed once the first file started
    ToolLibraryDamaged,  // a library both tools load first is an empty file
    // Once the result's temporary file stands in the output folder, while the
    // tools work: another file is renamed over it, or the output folder is
    // removed with it.
    TemporaryResultSwapped,
    OutputFolderRemovedWhileConverting,
    OtherUsersOlderResult, // a result of ours at the output path, given to another user, 0644
    FolderAtOutput,        // a folder stands at the output path of `outputOf`
    TempIsAFile,           // TEMP names a regular file
    FifoAtOutput,          // a FIFO stands at the output path of `outputOf`
    // A file that is not a result of ours (an MP3 without the mark) stands at
    // the output path of `outputOf`.
    NotOursAtOutput,
};

// Which test function runs the case (each is one CTest entry with its own time
// limit). CarefulReading: damage only the batches' reading pass finds (frame
// checksums, the sample count and MD5 of the header), not a plain decode, beside
// good files that must pass it.
enum class Group { Sources, CarefulReading, Bitrates, Places, OutputNamesInput };

struct Case {
    QString name;
    Group group = Group::Sources;
    QList<Input> inputs;
    QString typed; // the bitrate as typed in the window
    int kbps = 0;  // the bitrate `--convert` is given; 0: a text it would refuse
    Setup setup = Setup::None;
    QString outputOf;       // the input whose output path the setup concerns
    bool beside = false;    // each result beside its source, not in the output folder
    bool overwrite = false; // `--convert` is given --overwrite
    // The first line of the window's closing message.
    QString summary;
    // What becomes of each file, for both batches, in the order they are said.
    QList<Outcome> outcomes;
    // Where one batch differs: its own outcomes (on purpose, or in words the
    // two batches do not share yet; the case says which).
    std::optional<QList<Outcome>> windowOutcomes;
    std::optional<QList<Outcome>> headlessOutcomes;
    // How often the window's batch runs LAME; -1: once for each result it writes.
    int windowLameRuns = -1;

    QList<Outcome> ofWindow() const { return windowOutcomes.value_or(outcomes); }
    QList<Outcome> ofHeadless() const { return headlessOutcomes.value_or(outcomes); }
};

// Every case, with the words of the fixtures' measured damage filled in.
QList<Case> all(const Fixtures& fixtures);

// The name of a result of the input at `path` ("a/x.flac" -> "x.mp3").
QString resultName(const QString& path);

} // namespace HostileCases

#pragma once

#include "convert/FileOutcome.h"
#include "convert/ResultCheck.h"
#include "convert/ResultTags.h"
#include "convert/inprocess/Conversion.h"

#include <QString>

#include <atomic>

class ReadableFile;

struct Mp3Facts;

// One FLAC source made into its result inside the program: decoded by
// libFLAC, encoded by libmp3lame, tagged, all through descriptors the driver
// holds (the source's, opened as a source, and the pending result's), then
// judged in the words both batches use. The driver runs convertFile() on a
// worker thread and words the rest on its own.
namespace InProcess {

// What is asked of every result of a batch.
struct Asked {
    int kbps = 128;
    int vbr = -1; // 0 to 9: LAME's -V N instead of `kbps`
};

// What the stage did to one file.
struct FileWork {
    Conversion conversion;
    ResultTags::Written tags;
};

// Converts the source open as `source` into the pending result open at
// `resultFd` in `resultFolder`, then writes the source's tags, read through
// the same descriptor, into it through that descriptor, its pictures as
// `pictures` asks. Safe to run on any thread; `stop` ends it between frames.
FileWork convertFile(const ReadableFile& source, int resultFd, const QString& resultFolder,
                     const Asked& asked, const std::atomic<bool>& stop,
                     const ResultTags::PictureRule& pictures = {});

// True when ffmpeg's path must take the source: it is no FLAC stream, or it
// holds more channels than LAME encodes (nothing was written then), or the
// result's frames are too small for LAME's info tag (the lowest bitrates, 48
// kbps stereo and below, where LAME lowers the rate): without the tag its
// exact length cannot be told, and ffmpeg's muxer writes one in a frame of its
// own. The result written is then the driver's to discard.
bool needsOtherReader(const Conversion& conversion);

// The source as the result check reads it, from what libFLAC found: its frame
// checksums, the samples it decoded and its MD5 against STREAMINFO. A
// STREAMINFO that states fewer samples than the frames hold, with every
// checksum good and the MD5 matching, is an early header: the decoded count is
// the truth.
ResultCheck::AudioReading sourceReading(const Conversion& conversion);

// The check of one result from its headers, for the bitrate or VBR level
// asked; a variable bitrate is worded with its average ("V2, 190 kbps on
// average"). Both the in-process stage and the tool path of `--convert` use it.
ResultCheck::Verdict judgeResult(const ResultCheck::AudioReading& source, qint64 sourceBytes,
                                 const Mp3Facts& facts, const Asked& asked);

// How the file ends: converted (as asked or not) only when the source decoded
// cleanly and whole, the tags were written, and the result holds exactly the
// samples decoded at the bitrate asked; otherwise why not, in the batches'
// words. The driver lands a converted result.
FileOutcome outcomeOf(const QString& input, const QString& output, qint64 sourceBytes,
                      const FileWork& work, const Asked& asked);

} // namespace InProcess

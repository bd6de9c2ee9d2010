#pragma once

#include "convert/Reasons.h"
#include "convert/ResultCheck.h"

#include <QString>

// The one rule for a tool run that read the source (ffmpeg's pass in the
// window, ffmpeg's encode of a source libFLAC cannot read in `--convert`):
// whose fault it is when it went wrong, the tool's (it could not start, the
// disk is full, no permission, it wrote nothing) or the source's (damaged,
// no audio), and the words for it. A run that reported a write error fails
// for that cause whatever its exit code: ffmpeg ends with 0 when only
// writing its trailer failed.
namespace JudgeReading {

enum class Fault { None, Tool, Source };

struct Verdict {
    Fault fault = Fault::None;
    QString reason; // empty for Fault::None
    bool clean() const { return fault == Fault::None; }
};

// `ran`: the run as both batches know it (tool name, exit code, -1 when it
// could not start, its error lines, the source, the file it wrote, the
// folder it wrote in and the temporary folder the user knows). `reading`:
// what the run's output tells of the source (FfmpegCommand::parseDecodeOutput,
// with ResultCheck::expectDeclared). `sourceBytes`: the source file's size.
// `wroteOutput`: the file the run was to write is there.
// In this order: a run that could not start (Reasons::toolFailure); a cause
// its output or its disk names that is not about the audio
// (Reasons::causeOf); a run that ended well and wrote nothing ("<tool> wrote
// no output"); the source as the check judges it (ResultCheck::judgeSource);
// a run that failed for no cause the check names (Reasons::toolFailure).
Verdict judge(const Reasons::ToolRun& ran, const ResultCheck::AudioReading& reading,
              qint64 sourceBytes, bool wroteOutput);

} // namespace JudgeReading

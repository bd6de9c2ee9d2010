#pragma once

#include "convert/FileOutcome.h"
#include "convert/inprocess/InProcessStage.h"

#include <QString>

// What `--skip-existing` and `--dry-run` say of a file before any encode:
// whether the result already at its output path can stay, and what a run
// would make of the source.
namespace ExistingResult {

// The most samples an older result, whose info tag ffmpeg's LAME path wrote,
// may hold past its source when decoded whole: that path padded a source
// ending just past a whole frame by up to 46 samples, and a rate lowered by
// the encoder rounds by one more. A result the program's own encoder wrote
// holds exactly its source's samples.
constexpr qint64 OlderEncoderPadding = 47;

// An existing result that needs no new encode: ours (ResultMark), newer than
// its source, made as asked, passing the checks of a fresh result; with
// `verifyWhole` also made from the audio the source holds now and decoded
// whole. Otherwise a NotConverted outcome without words (the file is
// converted). Every read goes through one descriptor of the program's own.
FileOutcome upToDate(const QString& input, const QString& output, const InProcess::Asked& asked,
                     bool verifyWhole);

// A dry run's outcome of a file that passed every guard: "would convert", or
// "would convert, not as asked" with the bitrate the result would have, as
// the source's STREAMINFO and libmp3lame foresee it.
FileOutcome wouldConvert(const QString& input, const QString& output,
                         const InProcess::Asked& asked);

} // namespace ExistingResult

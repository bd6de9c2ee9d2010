#pragma once

#include "convert/FileOutcome.h"
#include "convert/ResultMark.h"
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

// The pictures a mirror's result should hold, as its mark records them.
struct Pictures {
    int artMax = 0;         // the --art-max asked; 0: none
    QByteArray folderCover; // the id of the folder cover to embed; empty: none
};

// What a mirror does with the result at a source's output path.
enum class Keep {
    Convert,     // no result of ours that could stay: the source is converted
    UpToDate,    // as upToDate() finds it, with the pictures expected
    RefreshTags, // its audio is the source's: only its tag is rewritten
};

struct Standing {
    Keep keep = Keep::Convert;
    FileOutcome outcome; // the UpToDate outcome
};

// upToDate()'s judgement for a mirror: a result that passes every check but
// is older than its source, or whose mark records other pictures than
// `expected`, and whose mark records the STREAMINFO MD5 the source states
// now (its audio is unchanged), needs only its tag rewritten.
Standing standing(const QString& input, const QString& output, const InProcess::Asked& asked,
                  bool verifyWhole, const Pictures& expected);

// True when the mark says the result was made at the level asked (an older
// mark, which records none, leaves it to the frames).
bool madeAsAsked(const ResultMark& mark, const InProcess::Asked& asked);

// A dry run's outcome of a file that passed every guard: "would convert", or
// "would convert, not as asked" with the bitrate the result would have, as
// the source's STREAMINFO and libmp3lame foresee it.
FileOutcome wouldConvert(const QString& input, const QString& output,
                         const InProcess::Asked& asked);

} // namespace ExistingResult

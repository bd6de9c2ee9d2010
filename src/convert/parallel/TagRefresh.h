#pragma once

#include "convert/FileOutcome.h"
#include "convert/ResultTags.h"
#include "convert/inprocess/InProcessStage.h"

#include <QString>

// A mirror's result whose source's audio is unchanged but whose tags or
// pictures changed: its tag is written anew from the source, its audio frames
// kept byte for byte, without encoding.
namespace TagRefresh {

// Copies the audio frames of the result at `output` (a result of ours, made
// from the audio the source `input` holds now at the level asked, judged
// again through the one descriptor its frames are read from) into the
// result's temporary file open at `pendingFd`, writes the source's tags and
// the program's mark before them, and checks that the frames came through
// unchanged; its pictures as `pictures` asks. Refreshed, with the result's bitrate, or NotConverted
// with why; the driver lands a refreshed result as it lands a converted one.
FileOutcome refresh(const QString& input, const QString& output, int pendingFd,
                    const InProcess::Asked& asked, const ResultTags::PictureRule& pictures);

} // namespace TagRefresh

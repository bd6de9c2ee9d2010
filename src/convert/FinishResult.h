#pragma once

#include "convert/FileOutcome.h"
#include "convert/ResultCheck.h"
#include "convert/ResultMark.h"
#include "convert/ResultTags.h"

#include <QString>

class PendingResult;

// The last stage of one file in both batches: the encoded MP3 (audio only)
// gets the source's tags and the program's mark, is judged against the
// source and the bitrate asked, and only then lands at the output path
// through its PendingResult, in one rename. What became of the file is one
// FileOutcome; nothing stands at the output path unless it is Converted or
// NotAsAsked.
namespace FinishResult {

struct Made {
    QString input;
    QString output;
    QString encoded; // the finished MP3 in the work folder
    ResultCheck::AudioReading source;
    qint64 sourceBytes = 0;
    ResultCheck::AskedBitrate asked;
    ResultMark mark;
};

// Tags, judges and lands the result; `pending` was opened for the output path.
FileOutcome land(const Made& made, PendingResult& pending);

// The one mapping from the check's verdict to what became of the file:
// AsAsked is Converted, NotAsAsked is NotAsAsked, NotConverted is
// NotConverted, with the verdict's words.
FileOutcome outcomeOf(const QString& input, const QString& output,
                      const ResultCheck::Verdict& verdict);

// The same, with the tag step's outcome: a result that could not take its
// tags is not converted, with the tag step's words (its cause, a full disk,
// comes first); otherwise the check's verdict decides, and for a result kept
// the tags not kept are noted and `kbps` (the result's bitrate) recorded.
FileOutcome outcomeOf(const QString& input, const QString& output,
                      const ResultCheck::Verdict& verdict, const ResultTags::Written& tags,
                      int kbps);

} // namespace FinishResult

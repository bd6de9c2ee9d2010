#include "convert/FinishResult.h"

#include "convert/Mp3Facts.h"
#include "convert/PendingResult.h"
#include "convert/ResultTags.h"

namespace FinishResult {

FileOutcome land(const Made& made, PendingResult& pending) {
    const auto notConverted = [&made](const QString& why) {
        return FileOutcome{made.input, made.output, FileOutcome::State::NotConverted, why};
    };
    // The encoders wrote audio only: the result gets the source's tags and
    // pictures before it is checked, and the mark of what it was made from and how.
    const ResultTags::Written tags = ResultTags::copy(made.input, made.encoded, made.mark);
    // The finished MP3 is checked against the source and the bitrate asked
    // before it may take the output's name: the source as the tool that read
    // it told, the result from its own headers.
    const Mp3Facts facts = Mp3Facts::read(made.encoded);
    const ResultCheck::Verdict verdict = ResultCheck::judge(
        made.source, made.sourceBytes, ResultCheck::readingOfMp3(facts), made.asked);
    FileOutcome judged = outcomeOf(made.input, made.output, verdict, tags, facts.kbps);
    if (judged.state == FileOutcome::State::NotConverted) {
        return judged;
    }
    if (!pending.fill(made.encoded)) {
        return notConverted(pending.reason());
    }
    // The finished result stands whole under its temporary name beside the output
    // path; the older result is still in place until this one rename.
    if (!pending.commit()) {
        return notConverted(pending.reason());
    }
    return judged;
}

FileOutcome outcomeOf(const QString& input, const QString& output,
                      const ResultCheck::Verdict& verdict) {
    FileOutcome::State state = FileOutcome::State::NotConverted;
    switch (verdict.state) {
    case ResultCheck::State::AsAsked:
        state = FileOutcome::State::Converted;
        break;
    case ResultCheck::State::NotAsAsked:
        state = FileOutcome::State::NotAsAsked;
        break;
    case ResultCheck::State::NotConverted:
        break;
    }
    return {input, output, state, verdict.reason};
}

FileOutcome outcomeOf(const QString& input, const QString& output,
                      const ResultCheck::Verdict& verdict, const ResultTags::Written& tags,
                      int kbps) {
    // A tag step that failed (a full disk) left the file as it could: its
    // cause comes before what the check then reads in it.
    if (!tags.failure.isEmpty()) {
        return {input, output, FileOutcome::State::NotConverted, tags.failure};
    }
    FileOutcome outcome = outcomeOf(input, output, verdict);
    if (verdict.state != ResultCheck::State::NotConverted) {
        outcome.noteTagsNotKept(tags.notKept);
        outcome.kbps = kbps;
    }
    return outcome;
}

} // namespace FinishResult

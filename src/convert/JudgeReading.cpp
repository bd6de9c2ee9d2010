#include "convert/JudgeReading.h"

namespace JudgeReading {

Verdict judge(const Reasons::ToolRun& ran, const ResultCheck::AudioReading& reading,
              qint64 sourceBytes, bool wroteOutput) {
    if (ran.exitCode < 0) {
        return {Fault::Tool, Reasons::toolFailure(ran)};
    }
    // A run that reported errors failed, whatever its exit code; what the
    // source holds is told as the check tells it, the rest (no permission, a
    // full disk, a missing folder) in the tool's words.
    const Reasons::ToolCause cause = ran.exitCode != 0 || !reading.errors.isEmpty()
                                         ? Reasons::causeOf(ran)
                                         : Reasons::ToolCause();
    if (!cause.isEmpty() && !cause.aboutSourceAudio) {
        return {Fault::Tool, cause.reason};
    }
    if (ran.exitCode == 0 && !wroteOutput) {
        return {Fault::Tool, ran.tool + QStringLiteral(" wrote no output")};
    }
    if (const ResultCheck::Verdict ofSource = ResultCheck::judgeSource(reading, sourceBytes);
        ofSource.state == ResultCheck::State::NotConverted) {
        return {Fault::Source, ofSource.reason};
    }
    if (ran.exitCode != 0) {
        return {Fault::Tool, Reasons::toolFailure(ran)};
    }
    return {};
}

} // namespace JudgeReading

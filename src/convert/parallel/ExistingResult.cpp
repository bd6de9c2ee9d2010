#include "convert/parallel/ExistingResult.h"

#include "convert/FlacHeader.h"
#include "convert/Id3v2Length.h"
#include "convert/Mp3Bitrates.h"
#include "convert/Mp3Decode.h"
#include "convert/Mp3Facts.h"
#include "convert/ResultCheck.h"
#include "convert/ResultMark.h"
#include "convert/inprocess/LameTag.h"
#include "system/RegularFile.h"

namespace ExistingResult {

namespace {

// The encoder named in the info tag of a result, which starts after its
// ID3v2 tag: "LAME3.100", "Lavc59.37"; empty without one.
QString encoderOf(const ReadableFile& result) {
    const qint64 start = id3v2Length(result.readAt(0, 10).value_or(QByteArray()));
    return InProcess::LameTag::readAt(result.descriptor(), start).encoder;
}

bool holdsItsSource(const ReadableFile& result, const ResultMark& mark,
                    const FlacHeader::Format& format) {
    // The audio it was made from is the audio the source holds now, as the
    // STREAMINFO MD5s tell; a mark that records none cannot tell it.
    if (format.md5.isEmpty() ? !mark.sourceMd5.isEmpty() : mark.sourceMd5 != format.md5) {
        return false;
    }
    // Then the whole result, decoded from the descriptor its mark was read
    // from: without an error, and holding exactly the source's samples (at the
    // result's own rate when the encoder lowered it). Only an older result,
    // whose info tag ffmpeg's LAME path wrote, may be up to its padding longer.
    const Mp3Decode::Reading decoded = Mp3Decode::whole(result);
    if (!decoded.clean() || decoded.sampleRate <= 0) {
        return false;
    }
    if (encoderOf(result).startsWith(QLatin1String("LAME"))) {
        return InProcess::countsMatch(decoded.samples, format.totalSamples, format.sampleRate,
                                      decoded.sampleRate);
    }
    const qint64 expected =
        decoded.sampleRate == format.sampleRate
            ? format.totalSamples
            : qRound64(double(format.totalSamples) * decoded.sampleRate / format.sampleRate);
    return decoded.samples >= expected && decoded.samples - expected <= OlderEncoderPadding;
}

// The judgement of both: `expected` null for upToDate().
Standing judge(const QString& input, const QString& output, const InProcess::Asked& asked,
               bool verifyWhole, const Pictures* expected) {
    Standing standing;
    FileOutcome& outcome = standing.outcome;
    outcome = {input, output, FileOutcome::State::NotConverted, {}};
    // Each read through one descriptor of the program's own: the result's
    // mark, owner, headers and audio are those of one file, judged before
    // anything is read from it.
    const ReadableFile result(output, ReadableFile::Rule::Result);
    const ReadableFile source(input, ReadableFile::Rule::Source);
    if (!result.isOpen() || !source.isOpen()) {
        return standing;
    }
    const bool newer = result.modifiedNs() > source.modifiedNs();
    if (!newer && expected == nullptr) {
        return standing;
    }
    const ResultMark mark = ResultMark::read(result);
    if (!mark.ours || !madeAsAsked(mark, asked)) {
        return standing;
    }
    // The checks a fresh result passed, read from the headers: the source's
    // length from its STREAMINFO, the result's from its Info frame (a result
    // cut short fails here), and its bitrate.
    const FlacHeader::Format format = FlacHeader::read(source);
    if (format.sampleRate <= 0 || format.totalSamples <= 0) {
        return standing;
    }
    ResultCheck::AudioReading sourceReading;
    sourceReading.exitCode = 0;
    sourceReading.codec = QStringLiteral("flac");
    sourceReading.sampleRate = format.sampleRate;
    sourceReading.declaredSeconds = double(format.totalSamples) / format.sampleRate;
    sourceReading.endSeconds = sourceReading.declaredSeconds;
    sourceReading.decodedSeconds = sourceReading.declaredSeconds;
    const Mp3Facts facts = Mp3Facts::read(result);
    const ResultCheck::Verdict verdict =
        InProcess::judgeResult(sourceReading, source.size(), facts, asked);
    // Besides a result as asked: one at a rate the asked one does not exist
    // at (the result's sample rate), holding the rate a new encode would write
    // instead; converting again could not do better.
    const bool cannotDoBetter = asked.vbr < 0 && verdict.state == ResultCheck::State::NotAsAsked &&
                                !Mp3Bitrates::exists(asked.kbps, facts.sampleRate) &&
                                facts.kbps == Mp3Bitrates::nearest(asked.kbps, facts.sampleRate);
    if (verdict.state != ResultCheck::State::AsAsked && !cannotDoBetter) {
        return standing;
    }
    if (verifyWhole && !holdsItsSource(result, mark, format)) {
        return standing;
    }
    const bool picturesInStep = expected == nullptr || (mark.artMax == expected->artMax &&
                                                        mark.folderCover == expected->folderCover);
    if (newer && picturesInStep) {
        standing.keep = Keep::UpToDate;
        outcome.state = FileOutcome::State::UpToDate;
        outcome.reason = verdict.reason;
        outcome.kbps = facts.kbps;
    } else if (!mark.sourceMd5.isEmpty() && mark.sourceMd5 == format.md5) {
        // The audio it was made from is the audio the source holds now.
        standing.keep = Keep::RefreshTags;
        outcome.kbps = facts.kbps;
    }
    return standing;
}

} // namespace

bool madeAsAsked(const ResultMark& mark, const InProcess::Asked& asked) {
    if (asked.vbr >= 0) {
        // The frames of a VBR result cannot tell its level: only the mark can.
        return mark.vbr == asked.vbr;
    }
    // An older mark records no level; the frames then tell the bitrate.
    return !mark.recordsLevel() || (mark.vbr < 0 && mark.kbps == asked.kbps);
}

FileOutcome upToDate(const QString& input, const QString& output, const InProcess::Asked& asked,
                     bool verifyWhole) {
    return judge(input, output, asked, verifyWhole, nullptr).outcome;
}

Standing standing(const QString& input, const QString& output, const InProcess::Asked& asked,
                  bool verifyWhole, const Pictures& expected) {
    return judge(input, output, asked, verifyWhole, &expected);
}

FileOutcome wouldConvert(const QString& input, const QString& output,
                         const InProcess::Asked& asked) {
    // The bitrate the result would have is known from the source's header and
    // libmp3lame; what the audio holds only decoding would tell.
    const ResultCheck::Verdict foreseen =
        asked.vbr < 0 ? ResultCheck::foreseeBitrate(asked.kbps, FlacHeader::read(input))
                      : ResultCheck::Verdict{ResultCheck::State::AsAsked, QString()};
    return {input, output,
            foreseen.state == ResultCheck::State::AsAsked
                ? FileOutcome::State::WouldConvert
                : FileOutcome::State::WouldConvertNotAsAsked,
            foreseen.reason};
}

} // namespace ExistingResult

#include "convert/inprocess/InProcessStage.h"

#include "convert/FinishResult.h"
#include "convert/Mp3Facts.h"
#include "convert/Reasons.h"
#include "convert/ResultMark.h"
#include "system/AppError.h"
#include "system/RegularFile.h"

#include <QFileInfo>

namespace InProcess {

namespace {

using Outcome = Conversion::Outcome;

// libFLAC's name of an error, as words: "FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC"
// is "lost sync".
QString errorWords(const QString& status) {
    QString words = status;
    words.remove(QStringLiteral("FLAC__STREAM_DECODER_ERROR_STATUS_"));
    return words.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
}

bool isChecksumError(const DecodeError& error) {
    return error.word.endsWith(QLatin1String("FRAME_CRC_MISMATCH"));
}

// The result as its info tag tells it: its frames' rate and bitrate and the
// exact samples it plays (or, without a tag, its length from its bytes).
Mp3Facts factsOf(const FileWork& work) {
    const LameTag& tag = work.conversion.result;
    Mp3Facts facts;
    facts.valid = tag.found;
    facts.kbps = tag.headerKbps;
    facts.sampleRate = tag.sampleRate;
    facts.channels = tag.channels;
    facts.variable = tag.variable;
    // The stream's average rate as players state it (Mp3Facts): the bytes the
    // header counts over the time of the frames it counts.
    if (tag.found && tag.frames > 0 && tag.bytes > 0 && tag.sampleRate > 0) {
        const double spanned = double(tag.frames) * tag.samplesPerFrame / tag.sampleRate;
        facts.averageKbps = int(qRound(double(tag.bytes) * 8 / spanned / 1000.0));
    }
    if (tag.found && tag.samples() >= 0 && tag.sampleRate > 0) {
        facts.seconds = double(tag.samples()) / tag.sampleRate;
    }
    return facts;
}

// Why a conversion that did not run to its end failed, when the source's
// reading cannot tell: the encoder, or a write or read of a file.
QString failureOf(const Conversion& conversion, const QString& input, const QString& output) {
    switch (conversion.outcome) {
    case Outcome::UnreadableSource:
        return ResultCheck::sourceDamaged(QStringLiteral("its metadata cannot be read"));
    case Outcome::EncoderRefused:
        return QStringLiteral("the encoder (libmp3lame) failed");
    case Outcome::WriteFailed:
        return Reasons::cannotWriteIn(AppError::fromErrno(conversion.errorNumber),
                                      QFileInfo(output).absolutePath());
    case Outcome::ReadFailed:
        if (conversion.errorNumber != 0) {
            return QStringLiteral("%1 could not be read (%2)")
                .arg(input, AppError::fromErrno(conversion.errorNumber).description());
        }
        break;
    default:
        break;
    }
    return QString();
}

} // namespace

FileWork convertFile(const ReadableFile& source, int resultFd, const QString& resultFolder,
                     const Asked& asked, const std::atomic<bool>& stop,
                     const ResultTags::PictureRule& pictures) {
    FileWork work;
    EncodeOptions options;
    options.kbps = asked.kbps;
    options.vbrLevel = asked.vbr;
    work.conversion = convert(source.descriptor(), resultFd, options, stop);
    const Conversion& conversion = work.conversion;
    if (conversion.outcome != Outcome::Converted) {
        return work;
    }
    if (!conversion.result.found) {
        return work; // no tag to count with: ffmpeg's path takes it
    }
    // The encoder wrote audio only; the info tag travels with the first frame.
    work.tags =
        ResultTags::copy(source, resultFd, resultFolder,
                         ResultMark::made(conversion.source.md5, asked.kbps, asked.vbr), pictures);
    return work;
}

bool needsOtherReader(const Conversion& conversion) {
    return conversion.outcome == Outcome::NotFlac ||
           conversion.outcome == Outcome::UnsupportedSource ||
           (conversion.outcome == Outcome::Converted && !conversion.result.found);
}

ResultCheck::AudioReading sourceReading(const Conversion& conversion) {
    ResultCheck::AudioReading reading;
    reading.exitCode = 0;
    reading.format = QStringLiteral("flac");
    reading.codec = QStringLiteral("flac");
    const StreamFacts& facts = conversion.source;
    const double rate = facts.sampleRate;
    reading.sampleRate = facts.sampleRate;
    if (rate <= 0) {
        return reading;
    }
    const qint64 decoded = conversion.decodedSamples;
    const bool earlyHeader = decoded > facts.statedSamples && conversion.clean &&
                             !facts.md5.isEmpty() && !conversion.md5Mismatch;
    if (facts.statedSamples > 0 && !earlyHeader) {
        reading.declaredSamples = facts.statedSamples;
        reading.declaredSeconds = double(facts.statedSamples) / rate;
    }
    reading.decodedSamples = decoded;
    reading.decodedSeconds = double(decoded) / rate;
    reading.endSeconds = reading.decodedSeconds;
    if (!conversion.clean) {
        for (const DecodeError& error : conversion.decoderErrors) {
            if (isChecksumError(error) && reading.checksumErrorAt < 0) {
                reading.checksumErrorAt = double(error.atSample) / rate;
            }
            reading.errors.append(errorWords(error.word));
        }
    }
    if (conversion.md5Mismatch) {
        // libFLAC compares the digest itself and tells only that it differs.
        reading.declaredDigest = QString::fromLatin1(facts.md5.toHex());
        reading.digest = QStringLiteral("another");
    }
    if (conversion.outcome == Outcome::ReadFailed && conversion.errorNumber == 0) {
        reading.exitCode = 1; // libFLAC gave up on the stream
    }
    return reading;
}

ResultCheck::Verdict judgeResult(const ResultCheck::AudioReading& source, qint64 sourceBytes,
                                 const Mp3Facts& facts, const Asked& asked) {
    if (asked.vbr < 0) {
        return ResultCheck::judge(source, sourceBytes, ResultCheck::readingOfMp3(facts),
                                  ResultCheck::askedKbps(asked.kbps));
    }
    // A variable bitrate: what applies of the checks (the source decoded
    // cleanly, the result is an MP3 that lasts as long as the source), then
    // the header that makes players find their way in it; the words give the
    // average rate.
    ResultCheck::Verdict verdict = ResultCheck::judge(
        source, sourceBytes, ResultCheck::readingOfMp3(facts), ResultCheck::askedKbps(facts.kbps));
    if (verdict.state != ResultCheck::State::AsAsked) {
        return verdict;
    }
    if (!facts.variable) {
        return {ResultCheck::State::NotConverted,
                QStringLiteral("the result carries no VBR (Xing) header")};
    }
    verdict.reason =
        QStringLiteral("V%1, %2 kbps on average").arg(asked.vbr).arg(facts.averageKbps);
    return verdict;
}

FileOutcome outcomeOf(const QString& input, const QString& output, qint64 sourceBytes,
                      const FileWork& work, const Asked& asked) {
    FileOutcome outcome{input, output, FileOutcome::State::NotConverted, {}};
    const Conversion& conversion = work.conversion;
    const bool ranToEnd = conversion.outcome == Outcome::Converted;
    // What the source holds is told first, as the check tells it.
    const ResultCheck::AudioReading source = sourceReading(conversion);
    const ResultCheck::Verdict ofSource = ResultCheck::judgeSource(source, sourceBytes);
    const QString failure = failureOf(conversion, input, output);
    if (!ranToEnd && !failure.isEmpty()) {
        outcome.reason = failure;
        return outcome;
    }
    if (ofSource.state != ResultCheck::State::AsAsked || !ranToEnd) {
        outcome.reason = ofSource.state != ResultCheck::State::AsAsked
                             ? ofSource.reason
                             : ResultCheck::sourceDamaged(QStringLiteral("decoding failed"));
        return outcome;
    }
    const Mp3Facts facts = factsOf(work);
    const ResultCheck::Verdict verdict = judgeResult(source, sourceBytes, facts, asked);
    if (verdict.state == ResultCheck::State::NotConverted) {
        outcome.reason = verdict.reason;
        return outcome;
    }
    // Exact: the info tag counts the very samples decoded.
    if (!conversion.exact) {
        outcome.reason = ResultCheck::lengthsDiffer(facts.seconds, source.decodedSeconds);
        return outcome;
    }
    return FinishResult::outcomeOf(input, output, verdict, work.tags, facts.kbps);
}

} // namespace InProcess

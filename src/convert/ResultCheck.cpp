/*
 * Judges one finished conversion by turning what is known of the source and of the result into a
 * Verdict. readAudio runs an ffmpeg decode and passes its error output, exit code and standard
 * output to the parser. expectDeclared lays the FLAC header's rate, length and digest over that
 * reading, and readingOfMp3 builds a result reading from MP3 header facts without decoding.
 * judgeSource checks the source alone; judge runs that check again before it compares the result's
 * codec, length and bitrate. check reads the source first and decodes the result only when the
 * source passes and the application is not quitting.
 */
#include "convert/ResultCheck.h"

#include "convert/FfmpegCommand.h"
#include "convert/Mp3Bitrates.h"
#include "convert/Mp3Facts.h"
#include "convert/ParseKbps.h"
#include "convert/SingleEncode.h"
#include "convert/ToolOutput.h"
#include "system/AppError.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ResultCheck {

namespace {

QString kbpsText(int kbps) {
    return QString::number(kbps) + QStringLiteral(" kbps");
}

Verdict notConverted(const QString& why) {
    return {State::NotConverted, why};
}

// Prefers ffmpeg's first error-level message, then the last kept output line as messageText words
// it, and with no output at all the exit code alone.
QString firstError(const AudioReading& reading) {
    if (!reading.errors.isEmpty()) {
        return reading.errors.first();
    }
    return reading.output.isEmpty() ? QStringLiteral("ffmpeg exit code %1").arg(reading.exitCode)
                                    : FfmpegCommand::messageText(reading.output.last());
}

bool hasDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QString clock(double value) {
    // Rounding to tenths comes before the split, so 59.96 s becomes 600 tenths and shows as
    // "1:00.0", never "0:60.0"; a negative value shows as 0.
    const qint64 tenths = std::llround(std::max(0.0, value) * 10);
    const qint64 hours = tenths / 36000;
    const qint64 minutes = tenths / 600 % 60;
    const qint64 secondTenths = tenths % 600;
    const QString secondsText = QStringLiteral("%1.%2")
                                    .arg(secondTenths / 10, 2, 10, QLatin1Char('0'))
                                    .arg(secondTenths % 10);
    // Hours appear only when nonzero, and then minutes are padded: 3725 s is 37250 tenths, which
    // gives 1 hour, 2 minutes and 50 tenths, shown as "1:02:05.0".
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secondsText);
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

QString fineClock(double value) {
    // Milliseconds, where tenths would show two different lengths as one.
    const qint64 millis = std::llround(std::max(0.0, value) * 1000);
    // Minutes are not split into hours here: 19.957 s is 19957 ms, shown as "0:19.957".
    return QStringLiteral("%1:%2.%3")
        .arg(millis / 60000)
        .arg(millis / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(millis % 1000, 3, 10, QLatin1Char('0'));
}

QString sourceDamaged(const QString& why) {
    return QStringLiteral("the source is damaged (%1)").arg(why);
}

QString lengthsDiffer(double resultSeconds, double sourceSeconds) {
    const double got = std::max(resultSeconds, 0.0);
    // Milliseconds are used only when both lengths print alike in tenths: 19.957 and 19.96 both
    // round to "0:20.0", so they show as "0:19.957" and "0:19.960".
    const bool fine = clock(got) == clock(sourceSeconds);
    return QStringLiteral("the result lasts %1, the source %2")
        .arg(fine ? fineClock(got) : clock(got),
             fine ? fineClock(sourceSeconds) : clock(sourceSeconds));
}

void expectDeclared(AudioReading& reading, const FlacHeader::Format& format) {
    // The rate and length of a FLAC source are its STREAMINFO's, not ffmpeg's
    // description of it.
    if (format.sampleRate > 0 && reading.hasAudio()) {
        reading.sampleRate = format.sampleRate;
        if (reading.decodedSamples >= 0) {
            reading.decodedSeconds = double(reading.decodedSamples) / format.sampleRate;
        }
    }
    // declaredSamples is taken even without audio; declaredSeconds is set only with audio.
    if (format.sampleRate > 0 && format.totalSamples > 0) {
        reading.declaredSamples = format.totalSamples;
        if (reading.hasAudio()) {
            reading.declaredSeconds = double(format.totalSamples) / format.sampleRate;
        }
    }
    // With no digest arguments for this format, declaredDigest stays empty, and every digest test
    // in judgeSource is skipped.
    if (!FfmpegCommand::digestArguments(format).isEmpty()) {
        reading.declaredDigest = QString::fromLatin1(format.md5.toHex());
    }
}

AudioReading readingOfMp3(const Mp3Facts& facts) {
    AudioReading reading;
    // An invalid MP3 has no codec, so hasAudio() is false and judge reports "the result cannot be
    // read (no MP3 frame at its start)".
    if (!facts.valid) {
        reading.exitCode = 1;
        reading.errors << QStringLiteral("no MP3 frame at its start");
        return reading;
    }
    reading.exitCode = 0;
    reading.format = QStringLiteral("mp3");
    reading.codec = QStringLiteral("mp3");
    reading.sampleRate = facts.sampleRate;
    reading.kbps = facts.kbps;
    // One header length fills all three times; decodedSamples stays -1, so only the seconds take
    // part in judge's length test.
    reading.declaredSeconds = facts.seconds;
    reading.endSeconds = facts.seconds;
    reading.decodedSeconds = facts.seconds;
    return reading;
}

AudioReading readAudio(const QString& ffmpeg, const QString& path, int cycleMs) {
    Runner::ToolProcess tool;
    tool.keepErrorOutput();
    tool.keepStandardOutput();
    // A start failure leaves exitCode at -1, which judgeSource and judge word as "could not be
    // checked" with startError.
    if (!tool.start(ffmpeg, FfmpegCommand::decodeArguments(path))) {
        AudioReading reading;
        reading.startError = tool.startError();
        reading.output = tool.errorOutput().lines();
        return reading;
    }
    const int exitCode = Runner::waitForTool(tool, cycleMs, nullptr, nullptr);
    return FfmpegCommand::parseDecodeOutput(tool.errorOutput().lines(), exitCode,
                                            tool.standardOutput());
}

// The order sets which reason is shown: empty file, ffmpeg not running, no audio, early end, short
// decode, frame checksum, ffmpeg errors, sample count, digest, and finally no length at all.
Verdict judgeSource(const AudioReading& source, qint64 sourceBytes) {
    if (sourceBytes == 0) {
        return notConverted(QStringLiteral("the source file is empty (0 bytes)"));
    }
    if (source.exitCode < 0) {
        return notConverted(
            QStringLiteral("the source could not be checked (ffmpeg: %1)").arg(source.startError));
    }
    if (!source.hasAudio()) {
        return notConverted(QStringLiteral("not a FLAC file (it holds no audio ffmpeg can read)"));
    }
    const double declared = source.declaredSeconds;
    // The tolerance is the larger of MaxShorter and 1% of the declared length. A 20 s source
    // allows 0.2 s, so decoding that stops at 19.85 s passes and one that stops at 19.7 s fails.
    const double tolerance = std::max(MaxShorter, declared * 0.01);
    const bool endsEarly =
        declared > 0 && source.endSeconds >= 0 && source.endSeconds < declared - tolerance;
    const bool short_ =
        declared > 0 && source.decodedSeconds >= 0 && source.decodedSeconds < declared - tolerance;
    if (endsEarly) {
        return notConverted(QStringLiteral("the source is damaged (decoding stopped at %1 of %2)")
                                .arg(clock(source.endSeconds), clock(declared)));
    }
    if (short_) {
        return notConverted(QStringLiteral("the source is damaged (only %1 of %2 could be decoded)")
                                .arg(clock(source.decodedSeconds), clock(declared)));
    }
    if (source.checksumErrorAt >= 0) {
        return notConverted(
            QStringLiteral("the source is damaged (a frame at %1 fails its checksum)")
                .arg(clock(source.checksumErrorAt)));
    }
    if (!source.errors.isEmpty() || source.exitCode != 0) {
        return notConverted(sourceDamaged(firstError(source)));
    }
    // The header's own count and digest: a stream cut at a frame boundary
    // decodes without a single error.
    // More samples than the header states, every frame's checksum good and the
    // MD5 of all of them the header's: the header's count is wrong, the audio
    // whole, and the decoded count is the truth.
    const bool checksumsAgree = !source.declaredDigest.isEmpty() &&
                                source.digest == source.declaredDigest &&
                                source.checksumErrorAt < 0;
    // An exact sample count catches a cut the tolerance let through. Example: the header states
    // 441000 samples at 44100 Hz and 440000 decode, which gives "decoding stopped at 0:09.977 of
    // 0:10.000: 1000 samples missing". A surplus passes only when checksumsAgree.
    if (source.declaredSamples > 0 && source.decodedSamples >= 0 &&
        source.decodedSamples != source.declaredSamples && source.sampleRate > 0 &&
        !(source.decodedSamples > source.declaredSamples && checksumsAgree)) {
        const double rate = source.sampleRate;
        return notConverted(
            QStringLiteral("the source is damaged (decoding stopped at %1 of %2: %3 samples %4)")
                .arg(fineClock(double(source.decodedSamples) / rate),
                     fineClock(double(source.declaredSamples) / rate))
                .arg(std::abs(source.declaredSamples - source.decodedSamples))
                .arg(source.decodedSamples < source.declaredSamples
                         ? QStringLiteral("missing")
                         : QStringLiteral("more than its header declares")));
    }
    // Both digests must be present; a missing one skips this test.
    if (!source.declaredDigest.isEmpty() && !source.digest.isEmpty() &&
        source.digest != source.declaredDigest) {
        return notConverted(
            QStringLiteral("the source is damaged (its audio does not match the MD5 signature "
                           "in its header)"));
    }
    // This also rejects a decoded length that stayed unknown (-1).
    if (source.decodedSeconds <= 0) {
        return notConverted(QStringLiteral("the source holds no audio (0 seconds)"));
    }
    return {State::AsAsked, QString()};
}

AskedBitrate askedByText(const QString& bitrateText) {
    AskedBitrate asked;
    asked.text = bitrateText;
    QString numberPart = bitrateText;
    // "kbps" is removed only to test for a digit; ParseKbps still receives the full text.
    numberPart.remove(QStringLiteral("kbps"), Qt::CaseInsensitive);
    if (!hasDigit(numberPart)) {
        asked.unusable = QStringLiteral("\"%1\" names no bitrate").arg(bitrateText);
        return asked;
    }
    // When ParseKbps throws, leadingNumber decides which reason is given: "40000 kbps" gives
    // "40000 kbps is no MP3 bitrate", and text with no leading number names no bitrate. In both
    // cases kbps stays 0.
    try {
        asked.kbps = Bit::ParseKbps(bitrateText);
    } catch (const AppError&) {
        // Too large for the bitrate step, which then leaves ffmpeg's file as it is.
        double number = 0;
        try {
            number = Bit::leadingNumber(numberPart.trimmed());
        } catch (const AppError&) {
            asked.unusable = QStringLiteral("\"%1\" names no bitrate").arg(bitrateText);
            return asked;
        }
        asked.unusable = QStringLiteral("%1 kbps is no MP3 bitrate").arg(number, 0, 'g', 12);
    }
    return asked;
}

AskedBitrate askedKbps(int kbps) {
    return {kbps, kbpsText(kbps), {}};
}

// The order matters: an unusable text comes first, an exact match returns empty next, then a rate
// MP3 lacks, then one missing at the result's sample rate, and last a plain refusal.
QString bitrateMismatch(const AskedBitrate& asked, int resultKbps, int resultRate) {
    if (!asked.unusable.isEmpty()) {
        return asked.unusable;
    }
    if (asked.kbps == resultKbps) {
        return QString();
    }
    if (!Mp3Bitrates::isMp3Bitrate(asked.kbps)) {
        return QStringLiteral("%1 is no MP3 bitrate").arg(kbpsText(asked.kbps));
    }
    if (!Mp3Bitrates::exists(asked.kbps, resultRate)) {
        return QStringLiteral("%1 does not exist for %2 audio")
            .arg(kbpsText(asked.kbps), Mp3Bitrates::describeRate(resultRate));
    }
    return QStringLiteral("the bitrate could not be changed to %1").arg(kbpsText(asked.kbps));
}

Verdict judge(const AudioReading& source, qint64 sourceBytes, const AudioReading& result,
              const AskedBitrate& asked) {
    // The source is judged first, so a damaged source outranks any fault of the result.
    Verdict ofSource = judgeSource(source, sourceBytes);
    if (ofSource.state != State::AsAsked) {
        return ofSource;
    }
    if (result.exitCode < 0) {
        return notConverted(
            QStringLiteral("the result could not be checked (ffmpeg: %1)").arg(result.startError));
    }
    if (!result.hasAudio()) {
        const QString why = firstError(result);
        // A missing result is told apart only by ffmpeg's wording of the open failure.
        if (why.contains(QLatin1String("No such file or directory"))) {
            return notConverted(QStringLiteral("no result was written"));
        }
        return notConverted(QStringLiteral("the result cannot be read (%1)").arg(why));
    }
    if (!result.errors.isEmpty() || result.exitCode != 0) {
        return notConverted(
            QStringLiteral("the result does not decode cleanly (%1)").arg(firstError(result)));
    }
    if (result.codec != QLatin1String("mp3")) {
        return notConverted(
            QStringLiteral("the result is no MP3 file (it holds %1 audio)").arg(result.codec));
    }
    // The result is measured against the source's decoded length, allowing MaxShorter less and
    // MaxLonger more: a 20.0 s source accepts 19.9 to 20.3 s.
    const double want = source.decodedSeconds;
    const double got = result.decodedSeconds;
    if (got < want - MaxShorter || got > want + MaxLonger) {
        return notConverted(lengthsDiffer(got, want));
    }
    const QString mismatch = bitrateMismatch(asked, result.kbps, result.sampleRate);
    if (!mismatch.isEmpty()) {
        // NotAsAsked names the bitrate actually written, followed by why it differs from the one
        // asked.
        return {State::NotAsAsked,
                QStringLiteral("converted at %1: %2").arg(kbpsText(result.kbps), mismatch)};
    }
    return {State::AsAsked, QString()};
}

namespace {
qint64 sizeOf(const QString& path) {
    const QFileInfo file(path);
    // A missing file gives -1, so only an existing 0-byte source gets the "empty" reason.
    return file.exists() ? file.size() : -1;
}
} // namespace

Verdict foreseeBitrate(int kbps, const FlacHeader::Format& format) {
    // With no known rate or no positive bitrate, nothing can be foreseen, and the answer is
    // AsAsked.
    if (format.sampleRate <= 0 || kbps <= 0) {
        return {State::AsAsked, QString()};
    }
    // Predicts libmp3lame's output rate and the nearest bitrate that exists at it, then words any
    // difference as if the result carried that bitrate.
    const int rate = SingleEncode::lameOutputRate(kbps, format.sampleRate, format.channels);
    const int written = Mp3Bitrates::nearest(kbps, rate);
    const QString mismatch = bitrateMismatch(askedKbps(kbps), written, rate);
    if (mismatch.isEmpty()) {
        return {State::AsAsked, QString()};
    }
    return {State::NotAsAsked, QStringLiteral("at %1: %2").arg(kbpsText(written), mismatch)};
}

Verdict check(const QString& ffmpeg, const QString& source, const QString& result,
              const QString& bitrateText, int cycleMs) {
    // The source reading feeds both judgeSource here and judge below, so the source is judged
    // twice from one decode.
    const AudioReading ofSource = readAudio(ffmpeg, source, cycleMs);
    const qint64 sourceBytes = sizeOf(source);
    Verdict sourceVerdict = judgeSource(ofSource, sourceBytes);
    if (sourceVerdict.state != State::AsAsked || Runner::applicationIsQuitting()) {
        return sourceVerdict;
    }
    return judge(ofSource, sourceBytes, readAudio(ffmpeg, result, cycleMs),
                 askedByText(bitrateText));
}

} // namespace ResultCheck

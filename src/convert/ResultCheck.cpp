#include "convert/ResultCheck.h"

#include "convert/Mp3Bitrates.h"
#include "convert/Mp3Facts.h"
#include "convert/ParseKbps.h"
#include "convert/ToolOutput.h"
#include "system/AppError.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ResultCheck {

namespace {

double seconds(const QRegularExpressionMatch& m, int first) {
    const double value = m.captured(first + 1).toDouble() * 3600 +
                         m.captured(first + 2).toDouble() * 60 + m.captured(first + 3).toDouble();
    return m.captured(first) == QLatin1String("-") ? -value : value;
}

// "[flac @ 0x55] [error] invalid residual" -> level "error", text "invalid residual".
struct Line {
    QString level;
    QString text;
};

Line split(const QString& raw) {
    static const QRegularExpression tagged(
        QStringLiteral("^(?:\\[[^\\]]* @ [^\\]]*\\] )?\\[(\\w+)\\] (.*)$"));
    const auto m = tagged.match(raw);
    if (!m.hasMatch()) {
        return {QString(), raw};
    }
    return {m.captured(1), m.captured(2)};
}

bool isErrorLevel(const QString& level) {
    return level == QLatin1String("error") || level == QLatin1String("fatal") ||
           level == QLatin1String("panic");
}

QString kbpsText(int kbps) {
    return QString::number(kbps) + QStringLiteral(" kbps");
}

Verdict notConverted(const QString& why) {
    return {State::NotConverted, why};
}

QString firstError(const AudioReading& reading) {
    if (!reading.errors.isEmpty()) {
        return reading.errors.first();
    }
    return reading.output.isEmpty() ? QStringLiteral("ffmpeg exit code %1").arg(reading.exitCode)
                                    : split(reading.output.last()).text;
}

// The progress report's key=value lines: the last "out_time_us" tells where
// the output's audio ended; the digest output writes its "MD5=<hex>" among them.
void readProgress(AudioReading& reading, const QByteArray& report) {
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    for (const QByteArray& line : report.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals);
        const QString value = QString::fromLatin1(line.mid(equals + 1)).trimmed();
        if (key == "out_time_us") {
            bool ok = false;
            const qint64 micros = value.toLongLong(&ok);
            if (ok) {
                reading.endSeconds = double(micros) / 1e6;
            }
        } else if (key == "MD5" && digest.match(value).hasMatch()) {
            reading.digest = value;
        }
    }
}

bool hasDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QString clock(double value) {
    const qint64 tenths = std::llround(std::max(0.0, value) * 10);
    const qint64 hours = tenths / 36000;
    const qint64 minutes = tenths / 600 % 60;
    const qint64 secondTenths = tenths % 600;
    const QString secondsText = QStringLiteral("%1.%2")
                                    .arg(secondTenths / 10, 2, 10, QLatin1Char('0'))
                                    .arg(secondTenths % 10);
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
    return QStringLiteral("%1:%2.%3")
        .arg(millis / 60000)
        .arg(millis / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(millis % 1000, 3, 10, QLatin1Char('0'));
}

QStringList readingOptions() {
    // Verbose, for the closing statistics that count the samples decoded: the
    // progress report gives the output's time, not the count of samples.
    return {QStringLiteral("-hide_banner"),  QStringLiteral("-loglevel"),
            QStringLiteral("level+verbose"), QStringLiteral("-stats_period"),
            QStringLiteral("100000"),        QStringLiteral("-progress"),
            QStringLiteral("pipe:1"),        QStringLiteral("-err_detect"),
            QStringLiteral("crccheck")};
}

QStringList readingArguments(const QString& path) {
    return QStringList{QStringLiteral("-nostdin")} + readingOptions() +
           QStringList{QStringLiteral("-i"), QStringLiteral("file:") + path, QStringLiteral("-map"),
                       QStringLiteral("0:a:0")};
}

QStringList digestArguments(const SingleEncode::SourceFormat& format) {
    if (format.md5.isEmpty()) {
        return {};
    }
    // The decoder hands deeper samples over left-aligned in 16 or 32 bits; only
    // whole bytes come back out as the header's digest saw them.
    QString codec;
    switch (format.bitsPerSample) {
    case 8:
        codec = QStringLiteral("pcm_s8");
        break;
    case 16:
        codec = QStringLiteral("pcm_s16le");
        break;
    case 24:
        codec = QStringLiteral("pcm_s24le");
        break;
    default:
        return {};
    }
    return {QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c:a"),  codec,
            QStringLiteral("-f"),   QStringLiteral("md5"),   QStringLiteral("pipe:1")};
}

QStringList withReading(const QStringList& encodeArguments,
                        const SingleEncode::SourceFormat& format) {
    QStringList arguments = encodeArguments;
    const int input = int(arguments.indexOf(QStringLiteral("-i")));
    const QStringList options = readingOptions();
    for (int i = 0; i < options.size(); ++i) {
        arguments.insert(std::max(input, 0) + i, options.at(i));
    }
    return arguments + digestArguments(format);
}

void expectDeclared(AudioReading& reading, const SingleEncode::SourceFormat& format) {
    // The rate and length of a FLAC source are its STREAMINFO's, not ffmpeg's
    // description of it.
    if (format.sampleRate > 0 && reading.hasAudio()) {
        reading.sampleRate = format.sampleRate;
        if (reading.decodedSamples >= 0) {
            reading.decodedSeconds = double(reading.decodedSamples) / format.sampleRate;
        }
    }
    if (format.sampleRate > 0 && format.totalSamples > 0) {
        reading.declaredSamples = format.totalSamples;
        if (reading.hasAudio()) {
            reading.declaredSeconds = double(format.totalSamples) / format.sampleRate;
        }
    }
    if (!digestArguments(format).isEmpty()) {
        reading.declaredDigest = QString::fromLatin1(format.md5.toHex());
    }
}

QStringList decodeArguments(const QString& path) {
    return readingArguments(path) +
           QStringList{QStringLiteral("-af"),
                       QStringLiteral("aformat=sample_fmts=s16:channel_layouts=mono,volumedetect"),
                       QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
}

AudioReading parseDecodeOutput(const QStringList& lines, int exitCode,
                               const QByteArray& standardOutput) {
    static const QRegularExpression input(QStringLiteral("^Input #0, (.*?), from "));
    static const QRegularExpression duration(
        QStringLiteral("^\\s*Duration: (-?)(\\d+):(\\d+):(\\d+(?:\\.\\d+)?)"));
    static const QRegularExpression stream(QStringLiteral("^\\s*Stream #0:\\d+.*?: Audio: (\\w+)"));
    static const QRegularExpression rate(QStringLiteral(", (\\d+) Hz"));
    static const QRegularExpression bitrate(QStringLiteral(", (\\d+) kb/s"));
    static const QRegularExpression samples(QStringLiteral("^n_samples: (\\d+)"));
    static const QRegularExpression decoded(QStringLiteral(
        "^\\s*Input stream #0:\\d+ \\(audio\\): .*frames decoded \\((\\d+) samples\\)"));
    static const QRegularExpression checksum(QStringLiteral("^CRC error at PTS (-?\\d+)"));

    AudioReading reading;
    reading.exitCode = exitCode;
    reading.output = lines;
    enum { Before, InInput, After } section = Before;
    qint64 sampleCount = -1;
    // Opening the input reads its headers and tries each stream once (a cover
    // picture is decoded to learn its size): a broken picture block or image
    // says so then. That is no fault of the audio, and a fault of the audio
    // shows again when it is decoded from its first frame. An input that
    // cannot be opened is never described, and what was said then is why.
    QStringList opening;
    for (const QString& raw : lines) {
        const Line line = split(raw);
        if (isErrorLevel(line.level) && section == Before) {
            opening.append(line.text);
            continue;
        }
        if (isErrorLevel(line.level)) {
            reading.errors.append(line.text);
            if (const auto m = checksum.match(line.text);
                m.hasMatch() && reading.checksumErrorAt < 0) {
                // A FLAC stream counts its time in samples.
                reading.checksumErrorAt = m.captured(1).toDouble();
            }
            continue;
        }
        if (section == Before) {
            const auto m = input.match(line.text);
            if (m.hasMatch()) {
                reading.format = m.captured(1);
                section = InInput;
            }
            continue;
        }
        if (section == InInput) {
            if (line.text.startsWith(QLatin1String("Stream mapping")) ||
                line.text.startsWith(QLatin1String("Output #"))) {
                section = After;
                continue;
            }
            if (const auto m = duration.match(line.text); m.hasMatch()) {
                reading.declaredSeconds = seconds(m, 1);
            } else if (const auto s = stream.match(line.text);
                       s.hasMatch() && reading.codec.isEmpty()) {
                const auto r = rate.match(line.text);
                if (r.hasMatch()) {
                    reading.codec = s.captured(1);
                    reading.sampleRate = r.captured(1).toInt();
                    const auto b = bitrate.match(line.text);
                    reading.kbps = b.hasMatch() ? b.captured(1).toInt() : 0;
                }
            }
            continue;
        }
        if (const auto m = samples.match(line.text); m.hasMatch() && sampleCount < 0) {
            sampleCount = m.captured(1).toLongLong();
        }
        if (const auto m = decoded.match(line.text); m.hasMatch()) {
            sampleCount = m.captured(1).toLongLong();
        }
    }
    if (section == Before) {
        reading.errors = opening + reading.errors;
    }
    readProgress(reading, standardOutput);
    if (sampleCount >= 0 && reading.sampleRate > 0) {
        reading.decodedSamples = sampleCount;
        reading.decodedSeconds = double(sampleCount) / reading.sampleRate;
    }
    if (reading.checksumErrorAt >= 0 && reading.sampleRate > 0) {
        reading.checksumErrorAt /= reading.sampleRate;
    }
    return reading;
}

AudioReading readingOfMp3(const Mp3Facts& facts) {
    AudioReading reading;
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
    reading.declaredSeconds = facts.seconds;
    reading.endSeconds = facts.seconds;
    reading.decodedSeconds = facts.seconds;
    return reading;
}

AudioReading readAudio(const QString& ffmpeg, const QString& path, int cycleMs) {
    Runner::ToolProcess tool;
    tool.keepErrorOutput();
    tool.keepStandardOutput();
    if (!tool.start(ffmpeg, decodeArguments(path))) {
        AudioReading reading;
        reading.startError = tool.startError();
        reading.output = tool.errorOutput().lines();
        return reading;
    }
    const int exitCode = Runner::waitForTool(tool, cycleMs, nullptr, nullptr);
    return parseDecodeOutput(tool.errorOutput().lines(), exitCode, tool.standardOutput());
}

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
        return notConverted(QStringLiteral("the source is damaged (%1)").arg(firstError(source)));
    }
    // The header's own count and digest: a stream cut at a frame boundary
    // decodes without a single error.
    // More samples than the header states, every frame's checksum good and the
    // MD5 of all of them the header's: the header's count is wrong, the audio
    // whole, and the decoded count is the truth.
    const bool checksumsAgree = !source.declaredDigest.isEmpty() &&
                                source.digest == source.declaredDigest &&
                                source.checksumErrorAt < 0;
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
    if (!source.declaredDigest.isEmpty() && !source.digest.isEmpty() &&
        source.digest != source.declaredDigest) {
        return notConverted(
            QStringLiteral("the source is damaged (its audio does not match the MD5 signature "
                           "in its header)"));
    }
    if (source.decodedSeconds <= 0) {
        return notConverted(QStringLiteral("the source holds no audio (0 seconds)"));
    }
    return {State::AsAsked, QString()};
}

AskedBitrate askedByText(const QString& bitrateText) {
    AskedBitrate asked;
    asked.text = bitrateText;
    QString numberPart = bitrateText;
    numberPart.remove(QStringLiteral("kbps"), Qt::CaseInsensitive);
    if (!hasDigit(numberPart)) {
        asked.unusable = QStringLiteral("\"%1\" names no bitrate").arg(bitrateText);
        return asked;
    }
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
    const double want = source.decodedSeconds;
    const double got = result.decodedSeconds;
    if (got < want - MaxShorter || got > want + MaxLonger) {
        return notConverted(QStringLiteral("the result lasts %1, the source %2")
                                .arg(clock(std::max(got, 0.0)), clock(want)));
    }
    const QString mismatch = bitrateMismatch(asked, result.kbps, result.sampleRate);
    if (!mismatch.isEmpty()) {
        return {State::NotAsAsked,
                QStringLiteral("converted at %1: %2").arg(kbpsText(result.kbps), mismatch)};
    }
    return {State::AsAsked, QString()};
}

namespace {
qint64 sizeOf(const QString& path) {
    const QFileInfo file(path);
    return file.exists() ? file.size() : -1;
}
} // namespace

Verdict foreseeBitrate(int kbps, const SingleEncode::SourceFormat& format) {
    if (format.sampleRate <= 0 || kbps <= 0) {
        return {State::AsAsked, QString()};
    }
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

#include "convert/FfmpegCommand.h"

#include "convert/ResultCheck.h"

#include <QRegularExpression>

#include <algorithm>

namespace FfmpegCommand {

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

// The progress report's key=value lines: the last "out_time_us" tells where
// the output's audio ended; the digest output writes its "MD5=<hex>" among them.
void readProgress(ResultCheck::AudioReading& reading, const QByteArray& report) {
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

} // namespace

QString messageText(const QString& raw) {
    return split(raw).text;
}

QStringList ffmpegArguments(const QString& inputPath, const QString& outputPath) {
    // "file:" keeps ffmpeg from taking a name for a protocol ("a:b.flac"), an
    // option or the console ("-").
    const QString file = QStringLiteral("file:");
    // Audio only: the tag step writes the tags and pictures afterwards.
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-i"),
            file + inputPath,
            QStringLiteral("-vn"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("-1"),
            QStringLiteral("-id3v2_version"),
            QStringLiteral("0"),
            QStringLiteral("-f"),
            QStringLiteral("mp3"),
            QStringLiteral("-b:a"),
            QStringLiteral("320k"),
            file + outputPath};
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

QStringList digestArguments(const FlacHeader::Format& format) {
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

QStringList withReading(const QStringList& encodeArguments, const FlacHeader::Format& format) {
    QStringList arguments = encodeArguments;
    const int input = int(arguments.indexOf(QStringLiteral("-i")));
    const QStringList options = readingOptions();
    for (int i = 0; i < options.size(); ++i) {
        arguments.insert(std::max(input, 0) + i, options.at(i));
    }
    return arguments + digestArguments(format);
}

QStringList decodeArguments(const QString& path) {
    return readingArguments(path) +
           QStringList{QStringLiteral("-af"),
                       QStringLiteral("aformat=sample_fmts=s16:channel_layouts=mono,volumedetect"),
                       QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
}

ResultCheck::AudioReading parseDecodeOutput(const QStringList& lines, int exitCode,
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

    ResultCheck::AudioReading reading;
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

} // namespace FfmpegCommand

#include "convert/parallel/FormatProbe.h"

#include "convert/FfmpegCommand.h"
#include "convert/ResultCheck.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

namespace FormatProbe {

namespace {

// ffprobe writes the sample rate as a string and the channels as a number;
// either is taken in either form.
int numberOf(const QJsonValue& value) {
    return value.isString() ? value.toString().toInt() : value.toInt();
}

} // namespace

QString ffprobeFor(const QString& ffmpeg) {
    const QFileInfo beside(QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe"));
    if (!ffmpeg.isEmpty() && beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

Command forSource(const QString& ffmpeg, const QString& path) {
    Command command;
    command.program = ffprobeFor(ffmpeg);
    if (!command.program.isEmpty()) {
        command.json = true;
        command.arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-select_streams"),
                             QStringLiteral("a:0"),
                             QStringLiteral("-show_entries"),
                             QStringLiteral("stream=sample_rate,channels"),
                             QStringLiteral("-of"),
                             QStringLiteral("json"),
                             QStringLiteral("file:") + path};
        return command;
    }
    command.program = ffmpeg;
    command.arguments = {QStringLiteral("-nostdin"),  QStringLiteral("-hide_banner"),
                         QStringLiteral("-loglevel"), QStringLiteral("level+info"),
                         QStringLiteral("-i"),        QStringLiteral("file:") + path};
    return command;
}

FlacHeader::Format fromJson(const QByteArray& json) {
    FlacHeader::Format format;
    const QJsonArray streams =
        QJsonDocument::fromJson(json).object().value(QLatin1String("streams")).toArray();
    if (streams.isEmpty()) {
        return format;
    }
    const QJsonObject stream = streams.first().toObject();
    format.sampleRate = numberOf(stream.value(QLatin1String("sample_rate")));
    format.channels = numberOf(stream.value(QLatin1String("channels")));
    return format;
}

FlacHeader::Format fromDescription(const QStringList& lines) {
    FlacHeader::Format format;
    format.sampleRate = FfmpegCommand::parseDecodeOutput(lines, 0).sampleRate;
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("Audio: ")) && line.contains(QLatin1String(" Hz, "))) {
            format.channels = line.contains(QLatin1String(" Hz, mono")) ? 1 : 2;
            break;
        }
    }
    return format;
}

FlacHeader::Format read(const Command& command, const QByteArray& standardOutput,
                        const QStringList& errorLines) {
    return command.json ? fromJson(standardOutput) : fromDescription(errorLines);
}

} // namespace FormatProbe

#pragma once

#include "convert/FlacHeader.h"
#include "convert/SingleEncode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a source that is no FLAC file holds (its sample rate and channels), as
// the encode needs it before it starts: asked of ffprobe as JSON when ffprobe
// stands beside the ffmpeg in use or on the PATH, otherwise read from ffmpeg's
// own description of its input. The probe runs as a tool of its own
// (Runner::ToolProcess); these functions make its command and read its answer.
namespace FormatProbe {

struct Command {
    QString program;
    QStringList arguments;
    bool json = false; // the answer is ffprobe's JSON on the standard output
};

// ffprobe beside `ffmpeg`, else on the PATH; empty when there is none.
QString ffprobeFor(const QString& ffmpeg);

// The probe of `path`: ffprobe's JSON for the first audio stream when ffprobe
// is found, otherwise ffmpeg describing its input (on its error output).
Command forSource(const QString& ffmpeg, const QString& path);

// The sample rate and channels of the first stream in ffprobe's JSON answer
// ("streams": [{"sample_rate": "44100", "channels": 2}]); zero where it says nothing.
FlacHeader::Format fromJson(const QByteArray& json);

// The same from ffmpeg's description of its input (its "Audio: " line).
FlacHeader::Format fromDescription(const QStringList& lines);

// The answer of the probe run with `command`: its standard output when JSON,
// otherwise its error output.
FlacHeader::Format read(const Command& command, const QByteArray& standardOutput,
                        const QStringList& errorLines);

} // namespace FormatProbe

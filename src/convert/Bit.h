#pragma once

#include "convert/ParseKbps.h"
#include "convert/ToolProcess.h"

#include <QString>

class ConversionWindow;

// `Bit`: the bitrate step. Gives a freshly converted MP3 the bitrate chosen in
// the window by re-encoding it with LAME.
namespace Bit {

// The file name of the path without its last extension; inner dots stay
// ("a.b.mp3" gives "a.b").
QString baseName(const QString& mp3Path);

// Where LAME writes: "<tool folder>/<base name>_<bitrate text>.mp3".
QString intermediatePath(const QString& mp3Path, const QString& bitrateText);

// LAME's arguments: high quality, stereo, constant bitrate, input, output.
QStringList lameArguments(int kbps, const QString& mp3Path, const QString& intermediate);

// Re-encodes the MP3 at the window's bitrate (read once) and puts the result in
// its place. True when the MP3 now holds LAME's output; otherwise ffmpeg's file
// stays as it was. No intermediate file is left behind. Failures are reported
// by the step's own error trap and never reach the caller.
bool changeKBPS(const QString& mp3Path, ConversionWindow& window,
                int cycleMs = Runner::DefaultCycleMs);

} // namespace Bit

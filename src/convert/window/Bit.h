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

// Where LAME writes: "<folder>/<base name>_<bitrate text>.mp3", separators in
// the bitrate text turned into '_' so the name stays inside the folder.
QString intermediatePath(const QString& folder, const QString& mp3Path, const QString& bitrateText);

// LAME's arguments: high quality, stereo, constant bitrate, input, output.
QStringList lameArguments(int kbps, const QString& mp3Path, const QString& intermediate);

// Re-encodes the MP3 with the LAME program at `lame`, at the window's bitrate
// (read once), writing LAME's output in the MP3's own folder (a private
// scratch folder of the batch), and puts that output in the MP3's place with
// one rename. True when the MP3 now holds LAME's output of this run (LAME exited
// with 0 and wrote it); otherwise the MP3 stays as ffmpeg wrote it. No
// intermediate file is left behind. Failures are reported by the step's own
// error trap and never reach the caller. Window-free apart from the bitrate
// text and the progress bar that `window` gives. When `errors` is given it
// receives the last lines of LAME's error output.
bool changeKBPS(const QString& mp3Path, const QString& lame, ConversionWindow& window,
                int cycleMs = Runner::DefaultCycleMs, ToolOutput* errors = nullptr);

// Why the bitrate step left the file as it was, for the closing message:
// "the bitrate could not be changed", with the cause when the text names a
// number the step cannot take ("40000 kbps does not fit: the bitrate step takes
// numbers from -32768 to 32767, and MP3 bitrates go up to 320 kbps").
QString whyNotChanged(const QString& bitrateText);

} // namespace Bit

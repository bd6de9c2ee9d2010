#pragma once

#include "convert/FlacHeader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class ReadableFile;

// One encode from the lossless source to the MP3 result, in one ffmpeg run with
// its LAME encoder at the settings the window's bitrate step gives LAME (high
// quality, plain stereo, constant bitrate), audio only: the tag step writes
// the tags and pictures afterwards.
namespace SingleEncode {

// The MP3 sample rate nearest to `rate` (8 to 48 kHz): the rate a variable
// bitrate result is written at.
int nearestMp3Rate(int rate);

// The sample rate LAME writes when asked for `kbps` at constant bitrate on audio
// of `inputRate` Hz with `channels` channels, choosing the rate itself: it
// lowers the rate for low bitrates. Asked of libmp3lame itself, set up as the
// window's bitrate step runs LAME. Rates above what MP3 allows are first taken
// to the nearest MP3 rate, as ffmpeg does when it writes an MP3.
int lameOutputRate(int kbps, int inputRate, int channels);

// ffmpeg's arguments for the encode of `input` into `output`: the first audio
// stream alone, without tags or pictures, written as MP3 whatever its name;
// the error output reads as the result check's decode run reads (levels named,
// statistics once at the end).
// With `vbrQuality` 0 to 9 the encode is at LAME's variable bitrate `-V N`
// (ffmpeg's `-q:a N`) instead, at the source's sample rate (or the nearest
// MP3 rate), and `kbps` is not used.
QStringList ffmpegArguments(const QString& input, const QString& output, int kbps,
                            const FlacHeader::Format& format, int vbrQuality = -1);

} // namespace SingleEncode

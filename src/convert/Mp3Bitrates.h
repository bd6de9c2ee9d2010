#pragma once

#include <QList>
#include <QString>

// Which constant bitrates an MP3 (MPEG Layer III) file can have, by its sample
// rate, as the LAME encoder applies them:
//   32, 44.1, 48 kHz (MPEG-1):       32 40 48 56 64 80 96 112 128 160 192 224 256 320
//   16, 22.05, 24 kHz (MPEG-2):      8 16 24 32 40 48 56 64 80 96 112 128 144 160
//   8, 11.025, 12 kHz (MPEG-2.5):    8 16 24 32 40 48 56 64 (LAME goes no higher)
// Asked for a bitrate that its output rate cannot have, LAME writes the nearest
// one (the lower of two equally near; 144 at 44.1 kHz gives 128, 999 gives 320)
// and still exits with 0. For low bitrates it lowers the sample rate itself (64
// kbps from 44.1 kHz audio is written at 24 kHz), so the rate that matters is the
// result's. A bitrate number of 0 (a bitrate text that names no number, such as
// "abc") makes LAME use its own default: 128 kbps for 32 to 48 kHz audio, less
// for lower rates; a negative number gives its lowest bitrate.
namespace Mp3Bitrates {

// The bitrates of the sample rate's table; empty for a rate MP3 does not have.
QList<int> at(int sampleRate);

// True when a file at the sample rate can have the bitrate.
bool exists(int kbps, int sampleRate);

// True when the bitrate exists at some MP3 sample rate.
bool isMp3Bitrate(int kbps);

// The bitrate LAME writes when asked for kbps (above 0) at the sample rate.
int nearest(int kbps, int sampleRate);

// "44.1 kHz", "8 kHz", "22.05 kHz".
QString describeRate(int sampleRate);

} // namespace Mp3Bitrates

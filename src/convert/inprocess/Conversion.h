#pragma once

#include "convert/inprocess/FlacReader.h"
#include "convert/inprocess/LameTag.h"
#include "convert/inprocess/Mp3Writer.h"

#include <QList>

#include <atomic>

namespace InProcess {

// What one conversion of a FLAC source into an MP3 result did and found.
struct Conversion {
    enum class Outcome {
        Converted, // the whole stream decoded and encoded (judge `clean`, `complete`, `exact`)
        NotFlac,   // not a FLAC stream: another reader must take it
        UnreadableSource,  // a FLAC marker whose metadata cannot be read
        UnsupportedSource, // more than two channels: LAME encodes one or two
        Stopped,           // the stop flag was raised
        ReadFailed,        // reading the source failed (errorNumber)
        EncoderRefused,    // LAME refused the settings or failed while encoding
        WriteFailed,       // writing the result failed (errorNumber)
    };
    Outcome outcome = Outcome::NotFlac;
    StreamFacts source;
    qint64 decodedSamples = 0; // per channel
    bool clean = false;        // no frame CRC error or loss of sync; MD5 as stated
    bool complete = false;     // all the samples STREAMINFO states were decoded
    bool md5Mismatch = false;
    QList<DecodeError> decoderErrors; // libFLAC's words, the first few
    LameTag result;                   // read back from the result's first frame
    int resultKbps = 0;               // constant: the frames' bitrate; variable: the average
    // The result's LAME tag counts the decoded samples (countsMatch). False also
    // when the result has no tag to count with (result.found is false: see Mp3Writer).
    bool exact = false;
    int errorNumber = 0;
};

// Converts the FLAC stream in `sourceFd` into an MP3 stream written into
// `resultFd` from its start (both held open by the caller, who judged them;
// `resultFd` is opened for reading and writing, as the result is read back).
// Decodes one FLAC frame at a time and encodes it at once, so the memory used
// does not grow with the file. `stop` is looked at between frames (a few
// milliseconds apart): once raised, the conversion ends with Outcome::Stopped
// and the result's bytes are the caller's to discard. Everything it uses is
// its own: conversions on several threads at once do not meet.
Conversion convert(int sourceFd, int resultFd, const EncodeOptions& options,
                   const std::atomic<bool>& stop);

// True when a result at `outputRate` holding `resultSamples` holds exactly the
// `decoded` samples of a source at `sourceRate`: the same count at the same
// rate. LAME's resampler makes a count within one sample of the exact ratio
// (96 029 samples at 96 kHz become 48 015 at 48 kHz; 44 101 at 44.1 kHz
// become 24 000 at 24 kHz), so a resampled count is held to that.
bool countsMatch(qint64 resultSamples, qint64 decoded, int sourceRate, int outputRate);

} // namespace InProcess

#pragma once

#include "convert/FlacHeader.h"
#include "convert/ToolProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The check of one finished conversion. The source is judged from what the
// ffmpeg run that read it reported (its frame checksums, the samples it
// decoded, their MD5, against what the source's header declares), the result
// from its own headers, and the two are compared with each other and with the
// bitrate asked; readAudio() and check() decode files in runs of
// their own, for callers that have no encode run to read. Every file of
// a batch ends in exactly one of three states:
//   converted as asked;
//   converted, but not as asked: "converted at 128 kbps: 144 kbps does not exist
//     for 44.1 kHz audio" (the result stays; the user decides);
//   not converted: "the source is damaged (decoding stopped at 0:09.6 of
//     0:20.0)" (no result may stand at the output path).
// A verdict carries the state and the reason in words without a state
// prefix; each batch words the state its own way ("not converted: " is the
// window's).
// Window-free: it needs only QtCore and the tool runner, which serves window
// events while ffmpeg works when there is a window.
struct Mp3Facts;

namespace ResultCheck {

// What ffmpeg found when it decoded a file from start to end.
struct AudioReading {
    int exitCode = -1;           // ffmpeg's; -1 when it could not run
    QString startError;          // why ffmpeg could not run
    QString format;              // the container ffmpeg recognised: "flac", "mp3", "wav"
    QString codec;               // of the first audio stream: "flac", "mp3", "pcm_s16le"
    int sampleRate = 0;          // Hz
    int kbps = 0;                // the stream's bitrate as its header states it; 0 when not stated
    double declaredSeconds = -1; // the duration the file states; -1 when it states none
    double endSeconds = -1;      // where the decoded audio ended (its last time stamp)
    double decodedSeconds = -1;  // how much audio came out (samples / rate)
    qint64 decodedSamples = -1;  // per channel, as ffmpeg counted them in its closing statistics
    QString digest;              // MD5 of the decoded samples (hex), when asked for
    double checksumErrorAt = -1; // where the first frame whose checksum failed starts
    // What the source's own header declares (FLAC STREAMINFO): its length in
    // samples per channel (-1: not stated) and the MD5 of its audio (hex; empty
    // when it carries none or the digest cannot be made for its sample depth).
    qint64 declaredSamples = -1;
    QString declaredDigest;
    QStringList errors; // what ffmpeg reported at error level, in its words
    QStringList output; // ffmpeg's kept error output

    bool hasAudio() const { return !codec.isEmpty() && sampleRate > 0; }
};

// Takes what the source's header declares into a reading of it.
void expectDeclared(AudioReading& reading, const FlacHeader::Format& format);

// A result as the check reads it from its own headers, without decoding it:
// the encode run that wrote it read the source from start to end.
AudioReading readingOfMp3(const Mp3Facts& facts);

// Decodes the file with the given ffmpeg program, serving window events meanwhile.
AudioReading readAudio(const QString& ffmpeg, const QString& path,
                       int cycleMs = Runner::DefaultCycleMs);

enum class State { AsAsked, NotAsAsked, NotConverted };

struct Verdict {
    State state = State::NotConverted;
    // Empty for AsAsked; otherwise why: for NotAsAsked the rate written and
    // why it is not the one asked ("converted at 128 kbps: ..."), for
    // NotConverted what stopped it ("the source is damaged (...)").
    QString reason;
};

// How much longer the result may be than the source (LAME's own padding and
// resampler delay: up to about 0.21 s at 8 kbps for short files) and how much
// shorter (part of one frame), in seconds.
constexpr double MaxLonger = 0.3;
constexpr double MaxShorter = 0.1;

// Whether the source decoded cleanly and held audio; a Verdict of NotConverted
// when it did not, AsAsked when it did. sourceBytes is the source file's size.
Verdict judgeSource(const AudioReading& source, qint64 sourceBytes);

// The bitrate asked for: the number, and the text that names it for the words.
struct AskedBitrate {
    int kbps = 0; // as the bitrate step reads the text
    QString text; // "128 kbps", or the text as typed in the window ("abc")
    // Not empty when the text names no bitrate the bitrate step can use, and
    // then why: "\"abc\" names no bitrate", "40000 kbps is no MP3 bitrate".
    QString unusable;
};

// The bitrate a typed text asks for, read once (ParseKbps) as the bitrate step
// reads it: the window's.
AskedBitrate askedByText(const QString& bitrateText);

// The bitrate asked as a number ("128 kbps" names it): `tessarine --convert`'s.
AskedBitrate askedKbps(int kbps);

// The whole judgement: the source (as judgeSource), then the result: it decodes
// cleanly, is an MP3, lasts as long as the source within the encoder's padding,
// and has the bitrate asked.
Verdict judge(const AudioReading& source, qint64 sourceBytes, const AudioReading& result,
              const AskedBitrate& asked);

// Why the result's bitrate is not the one asked for, or empty when it is:
// "\"abc\" names no bitrate", "999 kbps is no MP3 bitrate", "144 kbps does not
// exist for 44.1 kHz audio", "the bitrate could not be changed to 128 kbps".
QString bitrateMismatch(const AskedBitrate& asked, int resultKbps, int resultRate);

// The bitrate part of the verdict a constant-bitrate conversion at `kbps` will
// have, foreseen without decoding from what the source's header states and the
// output rate libmp3lame chooses (SingleEncode::lameOutputRate): NotAsAsked
// with "at 160 kbps: 192 kbps does not exist for 22.05 kHz audio", else AsAsked
// (also when the header states no sample rate).
Verdict foreseeBitrate(int kbps, const FlacHeader::Format& format);

// Decodes both files with the given ffmpeg and judges them.
Verdict check(const QString& ffmpeg, const QString& source, const QString& result,
              const QString& bitrateText, int cycleMs = Runner::DefaultCycleMs);

// "the source is damaged (<why>)".
QString sourceDamaged(const QString& why);

// A result that does not last as long as its source: "the result lasts 0:10.0,
// the source 0:20.0", in milliseconds ("0:10.001") where tenths would show the
// two lengths as one.
QString lengthsDiffer(double resultSeconds, double sourceSeconds);

// "0:09.6", "12:00.0", "5:00:00.0".
QString clock(double seconds);

// "0:19.957": for lengths that differ by less than a tenth.
QString fineClock(double seconds);

} // namespace ResultCheck

#pragma once

#include "convert/ToolProcess.h"

#include <QString>
#include <QStringList>

// The check of one finished conversion: the source and the result are each
// decoded from start to end by ffmpeg (the batch's own copy of it in the tool
// folder), and the result is compared with the source and with the bitrate
// asked. Every file of a batch ends in exactly one of three states:
//   converted as asked;
//   converted, but not as asked: "converted at 128 kbps: 144 kbps does not exist
//     for 44.1 kHz audio" (the result stays; the user decides);
//   not converted: "not converted: the source is damaged (decoding stopped at
//     0:09.6 of 0:20.0)" (no result may stand at the output path).
// Window-free: it needs only QtCore and the tool runner, which serves window
// events while ffmpeg works when there is a window.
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
    QStringList errors;          // what ffmpeg reported at error level, in its words
    QStringList output;          // ffmpeg's kept error output

    bool hasAudio() const { return !codec.isEmpty() && sampleRate > 0; }
};

// The start that ffmpeg's reading runs share (this check's decode and the
// headless single encode): no console, messages with their level, the
// statistics once at the end (the line that tells where decoding ended), and
// the first audio stream of the file, named so that ffmpeg never takes it for
// a protocol, an option or the console.
QStringList readingArguments(const QString& path);

// ffmpeg's arguments: decode the first audio stream of the file, count its
// samples (mono, 16-bit, so one sample is one frame) and write nothing.
QStringList decodeArguments(const QString& path);

// Reads ffmpeg's output of a decode run with decodeArguments.
AudioReading parseDecodeOutput(const QStringList& lines, int exitCode);

// Decodes the file with the given ffmpeg program, serving window events meanwhile.
AudioReading readAudio(const QString& ffmpeg, const QString& path,
                       int cycleMs = Runner::DefaultCycleMs);

enum class State { AsAsked, NotAsAsked, NotConverted };

struct Verdict {
    State state = State::NotConverted;
    // Empty for AsAsked; otherwise the words for the closing message:
    // "converted at ..." or "not converted: ...".
    QString text;
};

// How much longer the result may be than the source (LAME's own padding and
// resampler delay: up to about 0.21 s at 8 kbps for short files) and how much
// shorter (part of one frame), in seconds.
constexpr double MaxLonger = 0.3;
constexpr double MaxShorter = 0.1;

// Whether the source decoded cleanly and held audio; a Verdict of NotConverted
// when it did not, AsAsked when it did. sourceBytes is the source file's size.
Verdict judgeSource(const AudioReading& source, qint64 sourceBytes);

// The whole judgement: the source (as judgeSource), then the result: it decodes
// cleanly, is an MP3, lasts as long as the source within the encoder's padding,
// and has the bitrate the text names.
Verdict judge(const AudioReading& source, qint64 sourceBytes, const AudioReading& result,
              const QString& bitrateText);

// Why the result's bitrate is not the one asked for, or empty when it is:
// "\"abc\" names no bitrate", "999 kbps is no MP3 bitrate", "144 kbps does not
// exist for 44.1 kHz audio", "the bitrate could not be changed to 128 kbps".
QString bitrateMismatch(const QString& bitrateText, int resultKbps, int resultRate);

// Decodes the source alone and judges it: why a conversion that failed failed,
// when the source is to blame.
Verdict checkSource(const QString& ffmpeg, const QString& source,
                    int cycleMs = Runner::DefaultCycleMs);

// Decodes both files with the given ffmpeg and judges them.
Verdict check(const QString& ffmpeg, const QString& source, const QString& result,
              const QString& bitrateText, int cycleMs = Runner::DefaultCycleMs);

// "0:09.6", "12:00.0", "5:00:00.0".
QString clock(double seconds);

} // namespace ResultCheck

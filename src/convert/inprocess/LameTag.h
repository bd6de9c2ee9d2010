#pragma once

#include <QByteArray>
#include <QString>

namespace InProcess {

// What the first frame of an MP3 stream and the Xing/Info header and LAME
// extension inside it say: enough to know the stream's exact sample count
// (frames x samples per frame - encoder delay - padding) without decoding.
struct LameTag {
    bool found = false;    // a Layer III frame holding a Xing or Info header
    bool variable = false; // "Xing": a variable-bitrate stream ("Info": constant)
    int sampleRate = 0;
    int channels = 0;
    int headerKbps = 0; // the bitrate in the first frame's header
    int samplesPerFrame = 0;
    int frameLength = 0; // bytes of the first frame
    qint64 frames = -1;  // audio frames after the first; -1 when not stated
    qint64 bytes = -1;   // the stream's bytes, first frame included; -1 when not stated
    QString encoder;     // the LAME extension's 9 characters, e.g. "LAME3.100"
    int delay = -1;      // encoder delay and padding, in samples; -1 without
    int padding = -1;    // a LAME extension

    // The exact number of samples per channel the stream plays; -1 when the
    // header does not tell it.
    qint64 samples() const;
    // The audio's average bitrate over its playing time; 0 when not known.
    int averageKbps() const;

    // Reads the first frame of the stream from `bytes`, which begin with it.
    static LameTag parse(const QByteArray& bytes);
    // Reads the first frame of the stream that begins at `offset` of the open file.
    static LameTag readAt(int fd, qint64 offset);
};

} // namespace InProcess

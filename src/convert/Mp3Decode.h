#pragma once

#include <QtGlobal>

class ReadableFile;

// An MP3 file decoded whole in the program itself (libmpg123), from the
// program's own descriptor: no tool is started and no name is opened again.
// Gapless decoding is on, so the encoder's delay and padding, as its LAME tag
// states them, are not counted.
namespace Mp3Decode {

struct Reading {
    bool opened = false; // the stream could be opened and its format told
    qint64 samples = 0;  // per channel, decoded exactly
    int sampleRate = 0;
    int channels = 0;
    int errors = 0; // decoding errors: a frame lost its way or could not be decoded

    // Decoded to its end without an error.
    bool clean() const { return opened && errors == 0; }
};

Reading whole(const ReadableFile& file);

} // namespace Mp3Decode

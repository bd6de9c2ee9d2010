#pragma once

#include <QString>

class ReadableFile;

// What an MP3 file's first frames say about it, read without decoding: the
// bitrate and sample rate of its frames and, from its Info/Xing header, how
// long it plays.
struct Mp3Facts {
    bool valid = false; // an MPEG Layer III frame was found where one must start
    int kbps = 0;       // of the first audio frame
    int sampleRate = 0;
    int channels = 0;
    double seconds = -1;   // playing time; -1 when it cannot be told
    bool variable = false; // a variable-bitrate stream: its header is a Xing header
    int averageKbps = 0;   // the audio's bytes over its playing time; 0 when not known

    // Read through the program's own descriptor: the file at `path` opened as
    // a result (no link followed, nothing waited on), or `file` as opened.
    static Mp3Facts read(const QString& path);
    static Mp3Facts read(const ReadableFile& file);
};

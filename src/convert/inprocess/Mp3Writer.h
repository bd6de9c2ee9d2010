#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

namespace InProcess {

// How a result is encoded: at a constant `kbps`, or at LAME's variable
// bitrate level `vbrLevel` (0 to 9, `-V N`) when that is set.
struct EncodeOptions {
    int kbps = 192;
    int vbrLevel = -1;
    bool variable() const { return vbrLevel >= 0; }
};

// Encodes PCM audio into MP3 with libmp3lame at its high quality (`-h`, q 2),
// joint stereo for two channels, and writes it through a descriptor the
// caller holds, from `startOffset` on (pwrite: the descriptor's own offset is
// not used). LAME's first frame is a placeholder for its info tag; finish()
// writes the final Xing/Info header with the LAME extension (encoder "LAME…",
// exact delay and padding) over it, so a reader knows the exact sample count.
// At the lowest bitrates a frame is too small to hold that tag (32 kbit/s
// stereo, which LAME writes at 16 kHz): LAME then writes none, and the result's
// exact count cannot be read from it.
//
// The result holds the audio alone. A tag is put in front of it afterwards by
// the tag step, which rewrites the file (an ID3v2 tag is inserted before the
// first frame); the info tag travels with the first frame and stays valid.
class Mp3Writer {
public:
    Mp3Writer(int fd, qint64 startOffset, const EncodeOptions& options);
    ~Mp3Writer();
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;

    // Sets LAME up for `channels` (1 or 2) channels of `sampleRate` Hz audio of
    // `bitsPerSample` bits (4 to 32). The output rate is LAME's own choice for
    // a constant bitrate, as for the window's LAME step, and the nearest MP3
    // rate at a variable bitrate. False when LAME refuses the settings.
    bool start(int sampleRate, int channels, int bitsPerSample);
    int outputRate() const;

    // Encodes one block: `channels[c][i]`, `count` per channel, signed at the
    // bit depth given to start(). False when LAME or the write failed.
    bool add(const qint32* const* channels, int count);

    // Flushes LAME's last frames and writes the info tag over the placeholder.
    bool finish();

    int writeErrno() const { return writeErrno_; } // 0 when LAME itself failed
    qint64 bytesWritten() const { return written_; }

private:
    bool put(const unsigned char* bytes, int count);

    struct Lame;
    std::unique_ptr<Lame> lame_;
    int fd_;
    qint64 start_;
    EncodeOptions options_;
    int channels_ = 0;
    int shift_ = 0; // to make every depth into LAME's full-scale 32-bit integers
    int outputRate_ = 0;
    qint64 written_ = 0;
    int writeErrno_ = 0;
    std::vector<int> left_;
    std::vector<int> right_;
    std::vector<unsigned char> mp3_;
};

} // namespace InProcess

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace InProcess {

// What a FLAC stream's STREAMINFO block states.
struct StreamFacts {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    qint64 statedSamples = 0; // per channel; 0 when STREAMINFO does not state it
    QByteArray md5;           // of the audio; empty when STREAMINFO holds none
};

// One error libFLAC reported while decoding, in its own words, and how many
// samples had been decoded when it did.
struct DecodeError {
    QString word; // e.g. "FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH"
    qint64 atSample = 0;
};

// Decodes a FLAC stream from a descriptor the caller opened and holds, frame
// by frame, with libFLAC checking every frame's CRC and the audio's MD5.
// Only STREAMINFO is read of the metadata: pictures and every other block are
// skipped unread and play no part in the verdict.
//
// The stream is read with pread() from the start of the file, so the
// descriptor's own offset is neither used nor moved.
//
// libFLAC decodes every frame the file holds, also past the sample count
// STREAMINFO states (a header written before the end was known): the decoded
// count is judged here against the stated one, and the MD5 covers all the
// audio decoded. A loss of sync after the last frame, once the stated count is
// reached (trailing bytes such as an ID3v1 tag), is kept among the errors but
// not counted as damage.
class FlacReader {
public:
    enum class Opening {
        Opened,
        NotFlac,    // no "fLaC" stream marker with STREAMINFO: another format
        Unreadable, // a FLAC marker, but its metadata cannot be read
    };
    // The samples of one frame: `channels[c][i]`, `count` per channel, signed
    // at the stream's bit depth. Returns false to stop decoding.
    using Sink = std::function<bool(const qint32* const* channels, int count)>;

    explicit FlacReader(int fd);
    ~FlacReader();
    FlacReader(const FlacReader&) = delete;
    FlacReader& operator=(const FlacReader&) = delete;

    // Reads the metadata up to the first frame.
    Opening open();
    const StreamFacts& facts() const;

    enum class Step {
        More,    // a frame was decoded (or skipped as damaged): call again
        End,     // the end of the stream
        Stopped, // the sink asked to stop
        Failed,  // reading the file failed (readErrno()) or libFLAC gave up
    };
    Step decodeNext(const Sink& sink);

    // Ends decoding; libFLAC compares the MD5 of the decoded audio with the
    // stated one here. Call once, after the last step.
    void finish();

    qint64 decodedSamples() const;
    // No frame CRC error or loss of sync, and the MD5 matches when one is stated.
    bool clean() const;
    // At least the stated sample count decoded (some audio when none is stated).
    bool complete() const;
    bool md5Mismatch() const;
    QList<DecodeError> errors() const; // the first few, in order
    int readErrno() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace InProcess

/*
 * Reads a FLAC stream through libFLAC's stream decoder, feeding it bytes by offset from a
 * descriptor and handing each decoded frame to a caller's sink. All progress lives in one State
 * that libFLAC's four callbacks (read, write, metadata, error) receive as client data, and the
 * public methods only drive the decoder and read that State back. open() must succeed before
 * decodeNext() is called, and finish() comes after the last step, since only then does libFLAC
 * report an MD5 mismatch. The verdicts clean() and complete() are derived from the errors, counts
 * and MD5 result gathered along the way.
 */
#include "convert/inprocess/FlacReader.h"

#include "convert/Id3v2Length.h"
#include "system/DescriptorIo.h"

#include <FLAC/stream_decoder.h>

namespace InProcess {

namespace {

// Only the first 16 errors keep their words and sample position; errorCount still counts every
// one.
constexpr int KeptErrors = 16;

// Reads `count` bytes at `offset` as one unsigned big-endian number: 00 00 22 gives 34. The caller
// must make sure the bytes exist.
quint64 bigEndian(const QByteArray& bytes, int offset, int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | quint8(bytes.at(offset + i));
    }
    return value;
}

// Returns the bytes actually read: fewer than `size` near the end of the file, and none when the
// read fails.
QByteArray readHead(int fd, qint64 offset, qint64 size) {
    QByteArray bytes(size, '\0');
    const qint64 n = DescriptorIo::readAt(fd, offset, bytes.data(), size);
    bytes.truncate(n < 0 ? 0 : n);
    return bytes;
}

} // namespace

// Shared by the callbacks and the public methods; libFLAC gets a pointer to it as client data in
// open().
struct FlacReader::State {
    int fd = -1;
    qint64 offset = 0; // of the next byte libFLAC reads
    StreamFacts facts;
    bool haveStreamInfo = false;
    FLAC__StreamDecoder* decoder = nullptr;
    // Set only while decodeNext() runs, so frames decoded during open() reach no sink.
    const Sink* sink = nullptr;
    bool sinkStopped = false;
    qint64 decoded = 0;
    QList<DecodeError> errors;
    int errorCount = 0;
    qint64 lastErrorAt = -1; // samples decoded at the last loss of sync
    // Starts true, and is cleared by any error that is not a trailing loss of sync, or by audio
    // that follows one.
    bool onlyTrailingErrors = true;
    bool md5Failed = false;
    int readErrno = 0;

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder* /*decoder*/,
                                              FLAC__byte buffer[], size_t* bytes, void* data) {
        auto* state = static_cast<State*>(data);
        const qint64 n = DescriptorIo::readAt(state->fd, state->offset,
                                              reinterpret_cast<char*>(buffer), qint64(*bytes));
        // A negative count carries the negated errno; it is kept for readErrno() and decoding
        // aborts.
        if (n < 0) {
            state->readErrno = int(-n);
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        state->offset += n;
        *bytes = size_t(n);
        // A read of zero bytes at the file's end tells libFLAC the stream is over.
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                      : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder* /*decoder*/,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data) {
        auto* state = static_cast<State*>(data);
        if (state->lastErrorAt >= 0) {
            // Audio after a loss of sync: that loss was inside the stream.
            state->onlyTrailingErrors = false;
        }
        // blocksize is the per-channel sample count of this frame, so `decoded` counts per channel
        // like statedSamples.
        const int count = int(frame->header.blocksize);
        state->decoded += count;
        // A sink returning false aborts decoding, and decodeNext() reports Stopped because of
        // sinkStopped.
        if (state->sink != nullptr && !(*state->sink)(buffer, count)) {
            state->sinkStopped = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder* /*decoder*/, const FLAC__StreamMetadata* block,
                         void* data) {
        auto* state = static_cast<State*>(data);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO) {
            return;
        }
        const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
        state->facts.sampleRate = int(info.sample_rate);
        state->facts.channels = int(info.channels);
        state->facts.bitsPerSample = int(info.bits_per_sample);
        // Zero when STREAMINFO leaves the total unstated; the later checks treat zero as unknown.
        state->facts.statedSamples = qint64(info.total_samples);
        const QByteArray md5(reinterpret_cast<const char*>(info.md5sum), 16);
        // All zero: the encoder computed none.
        state->facts.md5 = md5.count('\0') == 16 ? QByteArray() : md5;
        state->haveStreamInfo = true;
    }

    static void error(const FLAC__StreamDecoder* /*decoder*/, FLAC__StreamDecoderErrorStatus status,
                      void* data) {
        auto* state = static_cast<State*>(data);
        // With 1000 samples stated and 1000 decoded, a loss of sync is taken as trailing bytes.
        // With nothing stated, no error counts as trailing.
        const bool afterStatedEnd =
            state->facts.statedSamples > 0 && state->decoded >= state->facts.statedSamples;
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC && afterStatedEnd) {
            state->lastErrorAt = state->decoded;
        } else {
            state->onlyTrailingErrors = false;
        }
        ++state->errorCount;
        if (state->errors.size() < KeptErrors) {
            state->errors.append({QString::fromLatin1(FLAC__StreamDecoderErrorStatusString[status]),
                                  state->decoded});
        }
    }

    // True when the file begins a FLAC stream (after an ID3v2 tag, if any):
    // the "fLaC" marker and a STREAMINFO block.
    bool beginsFlacStream() const {
        const qint64 start = id3v2Length(readHead(fd, 0, 10));
        // "fLaC", then the STREAMINFO block's 4-byte header and its 34 bytes.
        const QByteArray block = readHead(fd, start, 42);
        return block.size() == 42 && block.startsWith("fLaC") && (block.at(4) & 0x7f) == 0 &&
               bigEndian(block, 5, 3) >= 34;
    }
};

FlacReader::FlacReader(int fd) : state_(std::make_unique<State>()) {
    state_->fd = fd;
}

FlacReader::~FlacReader() {
    if (state_->decoder != nullptr) {
        FLAC__stream_decoder_delete(state_->decoder);
    }
}

FlacReader::Opening FlacReader::open() {
    State& state = *state_;
    if (!state.beginsFlacStream()) {
        return Opening::NotFlac;
    }
    state.decoder = FLAC__stream_decoder_new();
    if (state.decoder == nullptr) {
        return Opening::Unreadable;
    }
    // MD5 checking must be switched on before the decoder is initialised, as libFLAC accepts
    // settings only then.
    FLAC__stream_decoder_set_md5_checking(state.decoder, true);
    // With no seek, tell, length or eof callbacks, libFLAC reads strictly forward through read().
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        state.decoder, &State::read, nullptr, nullptr, nullptr, nullptr, &State::write,
        &State::metadata, &State::error, &state);
    // Frames are not decoded here: decoding stops where the metadata ends, and a stream without
    // STREAMINFO is refused.
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(state.decoder) ||
        !state.haveStreamInfo) {
        return Opening::Unreadable;
    }
    return Opening::Opened;
}

const StreamFacts& FlacReader::facts() const {
    return state_->facts;
}

FlacReader::Step FlacReader::decodeNext(const Sink& sink) {
    State& state = *state_;
    state.sink = &sink;
    const bool going = FLAC__stream_decoder_process_single(state.decoder);
    state.sink = nullptr;
    // Checked before `going`, because the sink's abort also makes processing return false.
    if (state.sinkStopped) {
        return Step::Stopped;
    }
    if (!going || state.readErrno != 0) {
        return Step::Failed;
    }
    return FLAC__stream_decoder_get_state(state.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM
               ? Step::End
               : Step::More;
}

void FlacReader::finish() {
    // libFLAC's finish returns false when the MD5 of the decoded audio differs from the stated
    // one.
    if (state_->decoder != nullptr && !FLAC__stream_decoder_finish(state_->decoder)) {
        state_->md5Failed = true;
    }
}

qint64 FlacReader::decodedSamples() const {
    return state_->decoded;
}

bool FlacReader::clean() const {
    // For example, a single lost sync after the stated end leaves the stream clean, but any CRC
    // error or an MD5 mismatch makes it unclean.
    const bool damage = state_->errorCount > 0 && !state_->onlyTrailingErrors;
    return !damage && !state_->md5Failed;
}

bool FlacReader::complete() const {
    const qint64 stated = state_->facts.statedSamples;
    // With 1000 stated samples, decoding 1200 counts as complete and 999 does not. With none
    // stated, any decoded audio counts.
    return stated > 0 ? state_->decoded >= stated : state_->decoded > 0;
}

bool FlacReader::md5Mismatch() const {
    return state_->md5Failed;
}

QList<DecodeError> FlacReader::errors() const {
    return state_->errors;
}

int FlacReader::readErrno() const {
    return state_->readErrno;
}

} // namespace InProcess

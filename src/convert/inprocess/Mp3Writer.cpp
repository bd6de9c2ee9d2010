#include "convert/inprocess/Mp3Writer.h"

#include "convert/SingleEncode.h"
#include "system/DescriptorIo.h"

#include <lame/lame.h>

#include <cstdarg>

namespace InProcess {

namespace {

// libmp3lame's messages, which nobody reads here.
void silent(const char* /*format*/, va_list /*arguments*/) {}

// Room for LAME's output of `samples` samples per channel (lame.h's rule).
size_t mp3Room(int samples) {
    return size_t(samples) * 5 / 4 + 7200;
}

} // namespace

struct Mp3Writer::Lame {
    lame_global_flags* flags = lame_init();
    ~Lame() {
        if (flags != nullptr) {
            lame_close(flags);
        }
    }
};

Mp3Writer::Mp3Writer(int fd, qint64 startOffset, const EncodeOptions& options)
    : lame_(std::make_unique<Lame>()), fd_(fd), start_(startOffset), options_(options) {}

Mp3Writer::~Mp3Writer() = default;

bool Mp3Writer::start(int sampleRate, int channels, int bitsPerSample) {
    lame_global_flags* lame = lame_->flags;
    if (lame == nullptr || (channels != 1 && channels != 2) || bitsPerSample < 4 ||
        bitsPerSample > 32) {
        return false;
    }
    channels_ = channels;
    shift_ = 32 - bitsPerSample;
    outputRate_ = options_.variable()
                      ? SingleEncode::nearestMp3Rate(sampleRate)
                      : SingleEncode::lameOutputRate(options_.kbps, sampleRate, channels);
    lame_set_errorf(lame, silent);
    lame_set_debugf(lame, silent);
    lame_set_msgf(lame, silent);
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_out_samplerate(lame, outputRate_);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(lame, 2);
    if (options_.variable()) {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_q(lame, options_.vbrLevel);
    } else {
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, options_.kbps);
    }
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    return lame_init_params(lame) >= 0;
}

int Mp3Writer::outputRate() const {
    return outputRate_;
}

bool Mp3Writer::add(const qint32* const* channels, int count) {
    left_.resize(size_t(count));
    right_.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Shifted as unsigned: a left shift of a negative number is undefined.
        left_[size_t(i)] = int(quint32(channels[0][i]) << shift_);
        right_[size_t(i)] =
            channels_ == 2 ? int(quint32(channels[1][i]) << shift_) : left_[size_t(i)];
    }
    mp3_.resize(mp3Room(count));
    const int made = lame_encode_buffer_int(lame_->flags, left_.data(), right_.data(), count,
                                            mp3_.data(), int(mp3_.size()));
    return made >= 0 && put(mp3_.data(), made);
}

bool Mp3Writer::finish() {
    mp3_.resize(mp3Room(0));
    const int made = lame_encode_flush(lame_->flags, mp3_.data(), int(mp3_.size()));
    if (made < 0 || !put(mp3_.data(), made)) {
        return false;
    }
    const size_t tag = lame_get_lametag_frame(lame_->flags, mp3_.data(), mp3_.size());
    if (tag == 0) {
        return true; // frames too small for the tag: LAME wrote no placeholder either
    }
    if (tag > mp3_.size()) {
        return false;
    }
    writeErrno_ = DescriptorIo::writeAllAt(fd_, start_, reinterpret_cast<const char*>(mp3_.data()),
                                           qint64(tag));
    return writeErrno_ == 0;
}

bool Mp3Writer::put(const unsigned char* bytes, int count) {
    writeErrno_ = DescriptorIo::writeAllAt(fd_, start_ + written_,
                                           reinterpret_cast<const char*>(bytes), count);
    if (writeErrno_ != 0) {
        return false;
    }
    written_ += count;
    return true;
}

} // namespace InProcess

/*
 * Reads the Xing/Info header and the LAME extension from the first MP3 frame of a result to
 * recover its frame count, byte count, encoder delay and padding. readAt() fetches one frame's
 * worth of bytes at an offset; parse() validates the Layer III frame header, finds where the
 * Xing/Info fields start after the side information, and walks the optional fields as their flags
 * announce them. samples() and averageKbps() derive the playing length and average bitrate from
 * what parse() filled in.
 */
#include "convert/inprocess/LameTag.h"

#include "system/DescriptorIo.h"

#include <array>
#include <cmath>

namespace InProcess {

namespace {

// The longest Layer III frame: 320 kbit/s at 32 kHz, padded.
constexpr qint64 LongestFrame = 1441;

// Indexed by the header's bitrate index. Index 0 and 15 never reach these tables because
// readHeader() rejects them.
constexpr std::array<int, 15> Mpeg1Kbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> Mpeg2Kbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};

quint32 bigEndian(const QByteArray& bytes, qsizetype offset, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | quint8(bytes.at(offset + i));
    }
    return value;
}

// Reads the frame header; false when `bytes` do not begin a Layer III frame.
bool readHeader(const QByteArray& bytes, LameTag& tag, qsizetype& xingAt) {
    // Requires an 11-bit sync (0xff, then the top three bits of the second byte set).
    if (bytes.size() < 4 || quint8(bytes.at(0)) != 0xff || (quint8(bytes.at(1)) & 0xe0) != 0xe0) {
        return false;
    }
    const int version = (quint8(bytes.at(1)) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (quint8(bytes.at(1)) >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = quint8(bytes.at(2)) >> 4;
    const int rateIndex = (quint8(bytes.at(2)) >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return false;
    }
    const bool mpeg1 = version == 3;
    static constexpr std::array<int, 3> Rates = {44100, 48000, 32000};
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rate: a rate index of 1 gives 48000, 24000 or
    // 12000.
    tag.sampleRate = Rates.at(size_t(rateIndex)) >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    tag.headerKbps = (mpeg1 ? Mpeg1Kbps : Mpeg2Kbps).at(size_t(bitrateIndex));
    tag.channels = (quint8(bytes.at(3)) >> 6) == 3 ? 1 : 2;
    tag.samplesPerFrame = mpeg1 ? 1152 : 576;
    const int padded = (quint8(bytes.at(2)) >> 1) & 1;
    // For 128 kbps at 44100 Hz in MPEG-1: 1152 / 8 * 128 * 1000 / 44100 = 417 in integer division,
    // plus one byte when padded.
    tag.frameLength = tag.samplesPerFrame / 8 * tag.headerKbps * 1000 / tag.sampleRate + padded;
    const int sideInfo = mpeg1 ? (tag.channels == 1 ? 17 : 32) : (tag.channels == 1 ? 9 : 17);
    const int crc = (quint8(bytes.at(1)) & 1) == 0 ? 2 : 0;
    // For MPEG-1 stereo with no CRC, the Xing/Info name starts at 4 + 0 + 32 = 36.
    xingAt = 4 + crc + sideInfo;
    return true;
}

// Reads the LAME extension that follows the Xing/Info fields at `at`.
void readLameExtension(const QByteArray& bytes, qsizetype at, LameTag& tag) {
    if (bytes.size() < at + 24) {
        return;
    }
    tag.encoder = QString::fromLatin1(bytes.mid(at, 9));
    // The 24 bits hold the delay in the upper 12 bits and the padding in the lower 12.
    const quint32 delayAndPadding = bigEndian(bytes, at + 21, 3);
    tag.delay = int(delayAndPadding >> 12);
    tag.padding = int(delayAndPadding & 0xfff);
}

} // namespace

qint64 LameTag::samples() const {
    // sampleRate cannot be zero once found is true, because found is set only after readHeader()
    // accepted a rate.
    if (!found || frames < 0 || delay < 0) {
        return -1;
    }
    // For 100 frames of 1152 samples with a delay of 576 and padding of 1000: 115200 - 576 - 1000
    // = 113624.
    return frames * samplesPerFrame - delay - padding;
}

int LameTag::averageKbps() const {
    if (!found || frames <= 0 || bytes <= 0) {
        return 0;
    }
    const double seconds = double(frames) * samplesPerFrame / sampleRate;
    // The first frame's length is taken off the counted bytes before they are spread over the time
    // of all the counted frames.
    return int(std::lround(double(bytes - frameLength) * 8 / seconds / 1000));
}

LameTag LameTag::parse(const QByteArray& bytes) {
    LameTag tag;
    qsizetype at = 0;
    if (!readHeader(bytes, tag, at) || bytes.size() < at + 8) {
        return tag;
    }
    const QByteArray name = bytes.mid(at, 4);
    if (name != "Xing" && name != "Info") {
        return tag;
    }
    tag.found = true;
    tag.variable = name == "Xing";
    const quint32 flags = bigEndian(bytes, at + 4, 4);
    at += 8;
    // Each optional field is read only when its flag is set and its bytes are present; otherwise
    // it keeps its default.
    if ((flags & 1) != 0 && bytes.size() >= at + 4) {
        tag.frames = bigEndian(bytes, at, 4);
        at += 4;
    }
    if ((flags & 2) != 0 && bytes.size() >= at + 4) {
        tag.bytes = bigEndian(bytes, at, 4);
        at += 4;
    }
    at += (flags & 4) != 0 ? 100 : 0; // the seek table
    at += (flags & 8) != 0 ? 4 : 0;   // the quality indicator
    readLameExtension(bytes, at, tag);
    return tag;
}

LameTag LameTag::readAt(int fd, qint64 offset) {
    // 1441 bytes always hold the first frame whole: 1152 / 8 * 320000 / 32000 = 1440, plus one
    // padding byte. A failed or short read leaves too few bytes for parse() and gives a tag with
    // found false.
    QByteArray bytes(LongestFrame, '\0');
    const qint64 n = DescriptorIo::readAt(fd, offset, bytes.data(), LongestFrame);
    bytes.truncate(n < 0 ? 0 : n);
    return parse(bytes);
}

} // namespace InProcess

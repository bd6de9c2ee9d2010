#include "convert/Mp3Facts.h"

#include "convert/Id3v2Length.h"
#include "system/RegularFile.h"

#include <array>

namespace {

constexpr std::array<int, 15> Mpeg1Kbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> Mpeg2Kbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 3> Mpeg1Rates = {44100, 48000, 32000};

struct Frame {
    int version = 0; // 1, 2 or 25 (2.5)
    int kbps = 0;
    int rate = 0;
    int channels = 0;
    int length = 0; // bytes, padding included
    int samples = 0;
    int sideInfo = 0;
};

bool parseFrame(const unsigned char* h, Frame& f) {
    if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || ((h[1] >> 1) & 3) != 1) {
        return false; // no sync, or not Layer III
    }
    const int versionBits = (h[1] >> 3) & 3;
    const int rateIndex = (h[2] >> 2) & 3;
    const int kbpsIndex = h[2] >> 4;
    if (versionBits == 1 || rateIndex == 3 || kbpsIndex == 0 || kbpsIndex == 15) {
        return false;
    }
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    f.kbps = f.version == 1 ? Mpeg1Kbps[kbpsIndex] : Mpeg2Kbps[kbpsIndex];
    f.rate = Mpeg1Rates[rateIndex] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
    f.channels = (h[3] >> 6) == 3 ? 1 : 2;
    f.samples = f.version == 1 ? 1152 : 576;
    f.length = f.samples / 8 * f.kbps * 1000 / f.rate + ((h[2] >> 1) & 1);
    if (f.version == 1) {
        f.sideInfo = f.channels == 1 ? 17 : 32;
    } else {
        f.sideInfo = f.channels == 1 ? 9 : 17;
    }
    return true;
}

quint32 bigEndian(const unsigned char* p, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

} // namespace

Mp3Facts Mp3Facts::read(const QString& path) {
    return read(ReadableFile(path, ReadableFile::Rule::Result));
}

Mp3Facts Mp3Facts::read(const ReadableFile& file) {
    Mp3Facts facts;
    if (!file.isOpen()) {
        return facts;
    }
    const qint64 size = file.size();
    const qint64 start = id3v2Length(file.readAt(0, 10).value_or(QByteArray()));
    const QByteArray bytes = file.readAt(start, 4096).value_or(QByteArray());
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData());
    Frame first;
    if (bytes.size() < 4 || !parseFrame(h, first)) {
        return facts;
    }
    facts.valid = true;
    facts.sampleRate = first.rate;
    facts.channels = first.channels;
    facts.kbps = first.kbps;

    const int tag = 4 + first.sideInfo;
    const bool info =
        bytes.size() >= tag + 8 && (bytes.mid(tag, 4) == "Info" || bytes.mid(tag, 4) == "Xing");
    facts.variable = info && bytes.mid(tag, 4) == "Xing";
    if (!info) {
        // No header: a constant-bitrate stream's length follows from its size.
        facts.seconds = double(size - start) * 8 / (first.kbps * 1000.0);
        return facts;
    }
    // The Info frame carries no audio; the next frame gives the stream's bitrate.
    Frame second;
    if (bytes.size() >= first.length + 4 && parseFrame(h + first.length, second)) {
        facts.kbps = second.kbps;
    }
    const quint32 flags = bigEndian(h + tag + 4, 4);
    int at = tag + 8;
    qint64 frames = -1;
    if (flags & 1) {
        frames = bigEndian(h + at, 4);
        at += 4;
    }
    qint64 streamBytes = -1;
    if (flags & 2) {
        streamBytes = bigEndian(h + at, 4);
        at += 4;
    }
    if (flags & 4) {
        at += 100;
    }
    if (flags & 8) {
        at += 4;
    }
    if (streamBytes > 0 && size - start < streamBytes) {
        frames = -1; // cut short after its header was written: the count is not true
    }
    if (frames <= 0) {
        // No count (or none written yet, as in a file cut short): from the size.
        facts.seconds = double(size - start - first.length) * 8 / (facts.kbps * 1000.0);
        return facts;
    }
    qint64 samples = frames * first.samples;
    // The encoder's extension: 9 bytes of name, then at +21 the delay and padding.
    if (bytes.size() >= at + 24) {
        const quint32 gaps = bigEndian(h + at + 21, 3);
        samples -= (gaps >> 12) + (gaps & 0xfff);
    }
    facts.seconds = double(samples) / first.rate;
    // The stream's average rate as players state it: the bytes the header
    // counts over the time of the frames it counts (delay and padding included).
    const double spanned = double(frames * first.samples) / first.rate;
    const qint64 audioBytes = streamBytes > 0 ? streamBytes : size - start;
    facts.averageKbps = int(qRound(double(audioBytes) * 8 / spanned / 1000.0));
    return facts;
}

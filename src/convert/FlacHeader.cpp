#include "convert/FlacHeader.h"

#include "convert/Id3v2Length.h"
#include "system/RegularFile.h"

namespace FlacHeader {

namespace {

quint32 bigEndian(const QByteArray& bytes, int offset, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | quint8(bytes.at(offset + i));
    }
    return value;
}

} // namespace

Format read(const QString& path) {
    return read(ReadableFile(path, ReadableFile::Rule::Source));
}

Format read(const ReadableFile& file) {
    // An ID3v2 tag may stand ahead of the stream.
    const qint64 start = id3v2Length(file.readAt(0, 10).value_or(QByteArray()));
    // "fLaC", then the STREAMINFO block: a 4-byte header and 34 bytes.
    const QByteArray block = file.readAt(start, 4 + 4 + 34).value_or(QByteArray());
    if (block.size() < 42 || !block.startsWith("fLaC") || (block.at(4) & 0x7f) != 0 ||
        bigEndian(block, 5, 3) < 34) {
        return {};
    }
    const int info = 8;
    Format format;
    format.sampleRate = int(bigEndian(block, info + 10, 3) >> 4);
    format.channels = ((quint8(block.at(info + 12)) >> 1) & 0x7) + 1;
    format.bitsPerSample =
        (((quint8(block.at(info + 12)) & 0x1) << 4) | (quint8(block.at(info + 13)) >> 4)) + 1;
    format.totalSamples =
        (qint64(quint8(block.at(info + 13)) & 0x0f) << 32) | bigEndian(block, info + 14, 4);
    const QByteArray md5 = block.mid(info + 18, 16);
    // All zero: the encoder computed none.
    if (md5.size() == 16 && md5.count('\0') < 16) {
        format.md5 = md5;
    }
    return format;
}

bool holdsPicture(const ReadableFile& file) {
    constexpr int Picture = 6;
    // Far more blocks than any encoder or tagger writes: a damaged chain of
    // headers ends the search.
    constexpr int MostBlocks = 4096;
    qint64 at = id3v2Length(file.readAt(0, 10).value_or(QByteArray()));
    if (file.readAt(at, 4).value_or(QByteArray()) != "fLaC") {
        return false;
    }
    at += 4;
    for (int block = 0; block < MostBlocks; ++block) {
        const QByteArray header = file.readAt(at, 4).value_or(QByteArray());
        if (header.size() < 4) {
            return false;
        }
        if ((quint8(header.at(0)) & 0x7f) == Picture) {
            return true;
        }
        if ((quint8(header.at(0)) & 0x80) != 0) {
            return false; // the last metadata block
        }
        at += 4 + bigEndian(header, 1, 3);
    }
    return false;
}

} // namespace FlacHeader

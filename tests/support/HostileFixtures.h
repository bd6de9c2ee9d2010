#pragma once

#include "support/FlacFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Unusual and damaged inputs, made with this machine's ffmpeg: what a user's
// music folder can really hold.
namespace HostileFixtures {

// A sine tone of the given length, sample rate and channels, in the format the
// name's codec gives ("flac", "mp3", "wav"); sampleFormat "s32" makes 24-bit FLAC.
inline bool makeTone(const QString& path, double seconds, int rate, int channels,
                     const QString& codec, const QString& sampleFormat = QString()) {
    QDir().mkpath(QFileInfo(path).path());
    QStringList arguments = {
        "-nostdin", "-loglevel",
        "error",    "-y",
        "-f",       "lavfi",
        "-i",       QString("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate),
        "-ac",      QString::number(channels)};
    if (codec == "mp3") {
        arguments << "-c:a"
                  << "libmp3lame"
                  << "-b:a"
                  << "128k"
                  << "-f"
                  << "mp3";
    } else if (codec == "wav") {
        arguments << "-f"
                  << "wav";
    } else {
        arguments << "-c:a"
                  << "flac"
                  << "-f"
                  << "flac";
    }
    if (!sampleFormat.isEmpty()) {
        arguments << "-sample_fmt" << sampleFormat;
    }
    arguments << "file:" + path;
    return FlacFixtures::runTool("ffmpeg", arguments).exitCode == 0;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A 20-second FLAC cut off after its first half.
inline bool makeTruncatedFlac(const QString& path) {
    if (!makeTone(path, 20, 44100, 2, "flac")) {
        return false;
    }
    const QByteArray whole = FlacFixtures::bytesOf(path);
    return writeBytes(path, whole.left(whole.size() / 2));
}

// A 20-second FLAC with 40 000 bytes in its middle overwritten by garbage.
inline bool makeFlacWithGarbage(const QString& path) {
    if (!makeTone(path, 20, 44100, 2, "flac")) {
        return false;
    }
    QByteArray bytes = FlacFixtures::bytesOf(path);
    const int middle = int(bytes.size()) / 2;
    for (int i = 0; i < 40000 && middle + i < bytes.size(); ++i) {
        bytes[middle + i] = char((i * 7 + 13) % 256);
    }
    return writeBytes(path, bytes);
}

// A FLAC file that holds no samples at all.
inline bool makeEmptyFlac(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    return FlacFixtures::runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                            "-i", "sine=duration=1:sample_rate=44100", "-t", "0",
                                            "-ac", "2", "-f", "flac", "file:" + path})
               .exitCode == 0;
}

// One FLAC frame as ffprobe lists it: where it starts in the file, and its
// first sample and length in samples.
struct FlacFrame {
    qint64 offset = 0;
    qint64 firstSample = 0;
    qint64 samples = 0;
};

inline QList<FlacFrame> framesOf(const QString& path) {
    const auto run = FlacFixtures::runTool("ffprobe", {"-v", "error", "-select_streams", "a:0",
                                                       "-show_entries", "packet=pos,pts,duration",
                                                       "-of", "csv=p=0", "file:" + path});
    QList<FlacFrame> frames;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(',');
        if (fields.size() == 3) {
            // ffprobe's order: pts, duration, pos.
            frames.append(
                {fields.at(2).toLongLong(), fields.at(0).toLongLong(), fields.at(1).toLongLong()});
        }
    }
    return frames;
}

// Whether ffmpeg, as it decodes by default (no frame checksums), finds
// nothing wrong with the file.
inline bool decodesSilently(const QString& path) {
    const auto run = FlacFixtures::runTool(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", "file:" + path, "-f", "null", "-"});
    return run.exitCode == 0 && run.output.trimmed().isEmpty();
}

// A 20-second FLAC with 8 bytes of one frame flipped (one bit each) such that
// ffmpeg's default decode does not notice: only the frame's checksum tells.
// Returns the first sample of the damaged frame, -1 when no such place was found.
inline qint64 makeBitFlippedFlac(const QString& path) {
    if (!makeTone(path, 20, 44100, 2, "flac")) {
        return -1;
    }
    const QByteArray whole = FlacFixtures::bytesOf(path);
    const QList<FlacFrame> frames = framesOf(path);
    for (int tries = 0, middle = int(frames.size()) / 2; tries < 40; ++tries) {
        const FlacFrame& frame = frames.at((middle + tries) % frames.size());
        QByteArray bytes = whole;
        // Past the frame's header, well inside its coded audio.
        const qint64 at = frame.offset + 64 + qint64(13) * tries;
        for (int i = 0; i < 8; ++i) {
            bytes[at + i] = char(bytes.at(at + i) ^ 0x10);
        }
        if (writeBytes(path, bytes) && decodesSilently(path)) {
            return frame.firstSample;
        }
    }
    return -1;
}

// A FLAC whose last frame is cut away at its start: the file ends cleanly at a
// frame boundary. Returns how many samples are missing (-1 on failure).
inline qint64 makeFlacCutAtFrame(const QString& path, double seconds) {
    if (!makeTone(path, seconds, 44100, 2, "flac")) {
        return -1;
    }
    const QList<FlacFrame> frames = framesOf(path);
    if (frames.size() < 2) {
        return -1;
    }
    const QByteArray whole = FlacFixtures::bytesOf(path);
    return writeBytes(path, whole.left(frames.last().offset)) ? frames.last().samples : -1;
}

// The file cut at the start of its first packet (a FLAC frame, an MP3 frame)
// that begins at `seconds` or later, as ffprobe lists them: it ends cleanly at
// a frame boundary, whatever its header declares. False when there is none.
inline bool cutAtSecond(const QString& path, double seconds) {
    const auto run =
        FlacFixtures::runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                          "packet=pts_time,pos", "-of", "csv=p=0", "file:" + path});
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        // ffprobe's order: pts_time, pos.
        const QStringList fields = line.trimmed().split(',');
        bool timed = false;
        bool placed = false;
        const double at = fields.value(0).toDouble(&timed);
        const qint64 offset = fields.value(1).toLongLong(&placed);
        if (timed && placed && at >= seconds) {
            return writeBytes(path, FlacFixtures::bytesOf(path).left(offset));
        }
    }
    return false;
}

// A FLAC file's STREAMINFO made to state no length: its 36-bit count of
// samples (the low bits of the 8 bytes 10 bytes into the block) set to 0.
inline bool clearStreamInfoCount(const QString& path) {
    QByteArray bytes = FlacFixtures::bytesOf(path);
    constexpr int FieldsAt = 4 + 4 + 10;
    if (bytes.size() < FieldsAt + 8 || !bytes.startsWith("fLaC")) {
        return false;
    }
    bytes[FieldsAt + 3] = char(bytes.at(FieldsAt + 3) & 0xf0);
    for (int i = 4; i < 8; ++i) {
        bytes[FieldsAt + i] = '\0';
    }
    return writeBytes(path, bytes);
}

// The 16 bytes of the MD5 in a FLAC file's STREAMINFO (which follows "fLaC" and
// the block's 4-byte header; 18 bytes into the block): changed by `change`.
template <typename Change> inline bool changeStreamInfoMd5(const QString& path, Change change) {
    QByteArray bytes = FlacFixtures::bytesOf(path);
    constexpr int Md5At = 4 + 4 + 18;
    if (bytes.size() < Md5At + 16 || !bytes.startsWith("fLaC")) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        bytes[Md5At + i] = change(bytes.at(Md5At + i), i);
    }
    return writeBytes(path, bytes);
}

// A FLAC with one front-cover PICTURE block put after its STREAMINFO, holding
// `mime` (may be empty) and `data` as they are, 1x1 pixels of 24 bits: the
// block's bytes are written here, for the tagging tools refuse such pictures.
inline bool addPicture(const QString& path, const QByteArray& mime, const QByteArray& data) {
    const QByteArray whole = FlacFixtures::bytesOf(path);
    constexpr int StreamInfoEnd = 4 + 4 + 34;
    if (whole.size() < StreamInfoEnd || !whole.startsWith("fLaC")) {
        return false;
    }
    const auto number = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i) {
            out.append(char((value >> (8 * i)) & 0xff));
        }
        return out;
    };
    QByteArray body = number(3, 4) + number(quint32(mime.size()), 4) + mime + number(0, 4);
    for (const quint32 field : {1U, 1U, 24U, 0U}) {
        body += number(field, 4);
    }
    body += number(quint32(data.size()), 4) + data;
    // The new block is last where STREAMINFO was.
    const char lastFlag = char(whole.at(4) & 0x80);
    QByteArray bytes = whole.left(StreamInfoEnd);
    bytes[4] = char(bytes.at(4) & 0x7f);
    bytes += char(lastFlag | 6) + number(quint32(body.size()), 3) + body;
    return writeBytes(path, bytes + whole.mid(StreamInfoEnd));
}

} // namespace HostileFixtures

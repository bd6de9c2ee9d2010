#pragma once

#include "support/FlacFixtures.h"

#include <QByteArray>
#include <QFile>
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

} // namespace HostileFixtures

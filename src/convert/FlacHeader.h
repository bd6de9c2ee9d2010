#pragma once

#include <QByteArray>
#include <QString>

class ReadableFile;

// The FLAC header reader: what a FLAC file's STREAMINFO block states, read
// from its bytes, the facts both batches take a source's format from (never
// from a tool's description of it).
namespace FlacHeader {

// What the source's own header says; zero where it says nothing.
struct Format {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    qint64 totalSamples = 0;
    QByteArray md5; // the MD5 of the audio the header states; empty when it states none
};

// Reads the STREAMINFO block of a FLAC file (after an ID3v2 tag, if any). All
// zero when the file is no FLAC file or cannot be read. Read through the
// program's own descriptor: no FIFO or device is waited on.
Format read(const QString& path);
Format read(const ReadableFile& file);

// True when the FLAC file's metadata holds a PICTURE block (its headers are
// read, not the pictures).
bool holdsPicture(const ReadableFile& file);

} // namespace FlacHeader

#pragma once

#include "convert/FlacHeader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ResultCheck {
struct AudioReading;
}

// ffmpeg's room: the arguments the program gives it and what is read from
// its output. Nothing else in the program words an ffmpeg command line or
// reads ffmpeg's log.
namespace FfmpegCommand {

// The window's ffmpeg pass: no console input, the input, its audio alone (no
// picture, no tags: the tag step writes them), MP3 at 320 kbps, the output
// (both named as files).
// Without "-b:a 320k" ffmpeg writes 128 kbps, which would cap the quality of
// every bitrate chosen above it.
QStringList ffmpegArguments(const QString& inputPath, const QString& outputPath);

// The start that ffmpeg's reading runs share (this check's decode, the
// window's ffmpeg pass and the headless single encode): no console, messages
// with their level, the statistics once at the end (the line that counts the
// samples decoded), its machine-readable progress report on the standard
// output (where the output's audio ended), and the first audio stream of the
// file, named so that ffmpeg never takes it for a protocol, an option or the
// console.
// A FLAC source is read as its own test tool reads it: every frame's checksum
// is checked (a frame that fails is reported at error level with its start).
QStringList readingArguments(const QString& path);

// The options of readingArguments that go before the input.
QStringList readingOptions();

// A second output for a reading run: the MD5 of the decoded samples, written
// as the source's header computes it (signed little-endian at the source's
// depth, channels interleaved), on ffmpeg's standard output as "MD5=<hex>",
// between the progress report's key=value lines. Empty
// when the header carries no MD5 or its depth cannot be matched.
QStringList digestArguments(const FlacHeader::Format& format);

// An encode run's arguments (starting with "-nostdin", reading one input)
// made into a reading run: the reading options before the input, the digest
// output after the encode's own.
QStringList withReading(const QStringList& encodeArguments, const FlacHeader::Format& format);

// ffmpeg's arguments: decode the first audio stream of the file, count its
// samples (mono, 16-bit, so one sample is one frame) and write nothing.
QStringList decodeArguments(const QString& path);

// Reads ffmpeg's output of a reading run: its error output (the input's
// description, its errors in its own words, the closing statistics) and its
// standard output (the progress report and the digest).
ResultCheck::AudioReading parseDecodeOutput(const QStringList& lines, int exitCode,
                                            const QByteArray& standardOutput = QByteArray());

// The text of one line of ffmpeg's output without its context and level
// ("[flac @ 0x55] [error] invalid residual" gives "invalid residual").
QString messageText(const QString& raw);

} // namespace FfmpegCommand

#pragma once

#include "system/FileIdentity.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Where a batch writes the MP3 of one input file, and what ffmpeg is told.
namespace OutputPath {

// The input's file name without its last extension ("a.b.flac" gives "a.b").
QString stem(const QString& inputPath);

// "Save results to this folder:": folder text + "/" + stem + ".mp3", doubled
// separators collapsed, so a folder text with or without a trailing '/' agrees.
QString inChosenFolder(const QString& folderText, const QString& inputPath);

// "Save results in folder of original file": beside the input.
QString besideOriginal(const QString& inputPath);

// True when the output path names the input file itself (also through a link of
// the folder or the file, or a hard link), so writing the output would destroy
// the input.
bool namesInput(const QString& outputPath, const QString& inputPath);

// The input files of one batch. An output path that leads to any of them is
// refused: a batch never replaces a file it was asked to read.
class InputFiles {
public:
    // Takes note of an input path (an existing file by its identity, any path by
    // its text).
    void add(const QString& inputPath);
    // The input the output path leads to, itself or another one (through links
    // of the folder or the file, or a hard link); empty when none.
    QString inputNamedBy(const QString& outputPath) const;

private:
    QHash<FileIdentity, QString> byIdentity_;
    QHash<QString, QString> byText_;
};

// The key under which two outputs of one batch count as the same file.
QString identity(const QString& outputPath);

// The key of the file a path names, one for every path of one file, in both
// batches: its device and inode where a file is there (links of the folder or
// the file and hard links lead to the same key); for a path where nothing is
// yet (a result not made), its folder with links resolved and its name.
QString fileKey(const QString& path);

// ffmpeg's arguments: no console input, the input, its audio alone (no
// picture, no tags: the tag step writes them), MP3 at 320 kbps, the output
// (both named as files).
// Without "-b:a 320k" ffmpeg writes 128 kbps, which would cap the quality of
// every bitrate chosen above it.
QStringList ffmpegArguments(const QString& inputPath, const QString& outputPath);

} // namespace OutputPath

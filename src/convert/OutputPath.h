#pragma once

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

} // namespace OutputPath

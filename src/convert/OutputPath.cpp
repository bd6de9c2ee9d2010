/*
 * Builds the MP3 output path for one input from its stem plus ".mp3", either under the folder text
 * the user gave or in the input's own folder, joined with '/' and passed through
 * Main::NormalizeBackslashes.
 */
#include "convert/OutputPath.h"

#include "system/MainModule.h"

namespace OutputPath {

QString stem(const QString& inputPath) {
    return Main::NameWithoutExtension(Main::FileNamePart(inputPath));
}

QString inChosenFolder(const QString& folderText, const QString& inputPath) {
    return Main::NormalizeBackslashes(folderText + QLatin1Char('/') + stem(inputPath) +
                                      QStringLiteral(".mp3"));
}

QString besideOriginal(const QString& inputPath) {
    return Main::NormalizeBackslashes(Main::FolderPart(inputPath) + QLatin1Char('/') +
                                      stem(inputPath) + QStringLiteral(".mp3"));
}

} // namespace OutputPath

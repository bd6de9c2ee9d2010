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

QStringList ffmpegArguments(const QString& inputPath, const QString& outputPath) {
    // "file:" keeps ffmpeg from taking a name for a protocol ("a:b.flac"), an
    // option or the console ("-").
    const QString file = QStringLiteral("file:");
    // Audio only: the tag step writes the tags and pictures afterwards.
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-i"),
            file + inputPath,
            QStringLiteral("-vn"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("-1"),
            QStringLiteral("-id3v2_version"),
            QStringLiteral("0"),
            QStringLiteral("-f"),
            QStringLiteral("mp3"),
            QStringLiteral("-b:a"),
            QStringLiteral("320k"),
            file + outputPath};
}

} // namespace OutputPath

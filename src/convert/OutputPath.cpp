#include "convert/OutputPath.h"

#include "system/MainModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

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

bool namesInput(const QString& outputPath, const QString& inputPath) {
    if (identity(outputPath) == identity(inputPath)) {
        return true;
    }
    std::error_code ignored;
    return std::filesystem::equivalent(QFile::encodeName(outputPath).toStdString(),
                                       QFile::encodeName(inputPath).toStdString(), ignored);
}

QString identity(const QString& outputPath) {
    return QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
}

QStringList ffmpegArguments(const QString& inputPath, const QString& outputPath) {
    // "file:" keeps ffmpeg from taking a name for a protocol ("a:b.flac"), an
    // option or the console ("-").
    const QString file = QStringLiteral("file:");
    return {QStringLiteral("-nostdin"), QStringLiteral("-i"),  file + inputPath,
            QStringLiteral("-f"),       QStringLiteral("mp3"), QStringLiteral("-b:a"),
            QStringLiteral("320k"),     file + outputPath};
}

} // namespace OutputPath

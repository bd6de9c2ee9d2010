#include "convert/OutputPath.h"

#include "system/MainModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    InputFiles input;
    input.add(inputPath);
    return !input.inputNamedBy(outputPath).isEmpty();
}

void InputFiles::add(const QString& inputPath) {
    if (inputPath.isEmpty()) {
        return;
    }
    if (const auto id = identityOf(inputPath)) {
        byIdentity_.insert(*id, inputPath);
    }
    byText_.insert(identity(inputPath), inputPath);
}

QString InputFiles::inputNamedBy(const QString& outputPath) const {
    if (const auto id = identityOf(outputPath)) {
        if (const auto found = byIdentity_.constFind(*id); found != byIdentity_.constEnd()) {
            return found.value();
        }
    }
    return byText_.value(identity(outputPath));
}

QString identity(const QString& outputPath) {
    return QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
}

QString fileKey(const QString& path) {
    if (const auto id = identityOf(path)) {
        return QStringLiteral("%1:%2").arg(id->device).arg(id->inode);
    }
    // A result not made yet: its folder may still be reached through a link.
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? identity(path) : folder + QLatin1Char('/') + file.fileName();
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

/*
 * Writes a tool program from its resource into the work folder. An existing file is kept only when
 * it passes the owner and permission checks and matches the resource byte for byte.
 */
#include "convert/ToolProvisioning.h"

#include "system/AppError.h"
#include "system/PrivateFiles.h"

#include <QFile>

namespace Tools {

namespace {

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file answers empty, which never equals the non-empty resource Provide
        // requires, so the file is written again.
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

QString resourcePath(Tool tool) {
    return tool == Tool::Ffmpeg ? QStringLiteral(":/CUSTOM/102") : QStringLiteral(":/CUSTOM/103");
}

QString fileName(Tool tool) {
    return tool == Tool::Ffmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("lame");
}

QString toolPath(const QString& workFolder, Tool tool) {
    return workFolder + QLatin1Char('/') + fileName(tool);
}

QByteArray LoadResource(Tool tool) {
    QFile resource(resourcePath(tool));
    if (!resource.open(QIODevice::ReadOnly)) {
        throw AppError(ErrNo::FileNotFound);
    }
    return resource.readAll();
}

bool isTrustworthy(const QString& path, const QByteArray& resource) {
    // The file check runs first, and && skips reading the whole file when that check fails.
    return PrivateFiles::isOwnPrivateProgram(path, resource.size()) &&
           readWholeFile(path) == resource;
}

QString Provide(const QString& workFolder, Tool tool, const QByteArray& resource) {
    if (resource.isEmpty()) {
        throw AppError(ErrNo::FileNotFound);
    }
    if (workFolder.isEmpty()) {
        throw AppError(ErrNo::PathNotFound);
    }
    QString path = toolPath(workFolder, tool);
    // A missing file, a file that fails the checks, or one with other bytes is replaced by writing
    // beside it and renaming, so the path never holds a half-written program.
    if (!isTrustworthy(path, resource)) {
        PrivateFiles::writeProgramAndRenameOver(path, resource);
    }
    return path;
}

QString ProvideQuietly(const QString& workFolder, Tool tool, const QByteArray& resource) {
    try {
        return Provide(workFolder, tool, resource);
    } catch (const AppError&) {
        return QString();
    }
}

} // namespace Tools

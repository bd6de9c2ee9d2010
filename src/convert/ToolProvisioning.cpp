#include "ToolProvisioning.h"

#include "AppError.h"
#include "MainModule.h"
#include "ToolFolder.h"
#include "WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tools {

namespace {

constexpr mode_t ToolMode = 0700;

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// Writes the bytes to a fresh file beside the target and renames it over the
// target, so the tool path never names a half-written or foreign file.
void writeAndRenameOver(const QString& target, const QByteArray& bytes) {
    QByteArray scratch = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        throw AppError::fromErrno(errno);
    }
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    };
    if (const int err = writeAll(fd, bytes)) {
        fail(err);
    }
    if (::fchmod(fd, ToolMode) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    }
    if (::rename(scratch.constData(), QFile::encodeName(target).constData()) != 0) {
        const int err = errno;
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    }
}

} // namespace

QString resourcePath(Tool tool) {
    return tool == Tool::Ffmpeg ? QStringLiteral(":/CUSTOM/102") : QStringLiteral(":/CUSTOM/103");
}

QString fileName(Tool tool) {
    return tool == Tool::Ffmpeg ? QStringLiteral("ffmpeg") : QStringLiteral("lame");
}

QString toolPath(Tool tool) {
    return ToolFolder::path() + QLatin1Char('/') + fileName(tool);
}

QByteArray LoadResource(Tool tool) {
    QFile resource(resourcePath(tool));
    if (!resource.open(QIODevice::ReadOnly)) {
        throw AppError(ErrNo::FileNotFound);
    }
    return resource.readAll();
}

bool isTrustworthy(const QString& path, const QByteArray& resource) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    const bool safeFile = S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IXUSR) != 0;
    return safeFile && st.st_size == resource.size() && readWholeFile(path) == resource;
}

QString Provide(Tool tool, const QByteArray& resource) {
    if (resource.isEmpty()) {
        throw AppError(ErrNo::FileNotFound);
    }
    const QString path = toolPath(tool);
    if (!isTrustworthy(path, resource)) {
        writeAndRenameOver(path, resource);
    }
    return path;
}

QString ProvideQuietly(Tool tool, const QByteArray& resource) {
    try {
        return Provide(tool, resource);
    } catch (const AppError&) {
        return QString();
    }
}

void RemoveTools() {
    for (Tool tool : {Tool::Ffmpeg, Tool::Lame}) {
        try {
            Main::DeleteFileQuietly(toolPath(tool));
        } catch (const AppError&) {
            // No usable tool folder: nothing of ours to remove.
        }
    }
}

} // namespace Tools

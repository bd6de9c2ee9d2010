/*
 * Reads a file's device and inode with stat, and the room left on its file system with statvfs.
 */
#include "system/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

bool hasLessRoomThan(const QString& path, qint64 bytes) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0) {
        return false;
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. When statvfs
    // fails the answer is false.
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize) < bytes;
}

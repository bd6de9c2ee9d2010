#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What stands at a path, links followed; found without opening it, so a pipe
// or a device is never waited on.
enum class FileKind {
    Missing,
    Regular,
    Folder,
    Other, // a FIFO, a device or a socket
};
FileKind kindOf(const QString& path);

// True when the path cannot even be looked at for want of permission: a
// folder on its way may not be searched by this user (the file may be there).
bool isOutOfReach(const QString& path);

// At most `bytes` bytes from the start of the file at `path`, opened only as a
// regular file and without waiting (O_NONBLOCK: a FIFO put in its place after
// it was looked at is not waited on). None when it is no regular file or
// cannot be read.
std::optional<QByteArray> readRegularFileStart(const QString& path, qint64 bytes);

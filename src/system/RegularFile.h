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

// A file opened for reading by this program's own descriptor, and judged by
// that descriptor before a byte is read: opened without following a link at
// its name (O_NOFOLLOW) and without waiting (O_NONBLOCK: a FIFO or a device
// renamed into its place is refused, never waited on), then kept only when
// fstat calls it a regular file. Everything read of it comes through this one
// descriptor, so what was judged is what is read.
class ReadableFile {
public:
    enum class Rule {
        // A result at an output path: no link at its name; owned by the user
        // running the program or not (ownedByUser()).
        Result,
        // A source the user named: a link the user named is followed.
        Source,
    };

    ReadableFile(const QString& path, Rule rule);
    // The entry `name` of the folder open as `folderFd`, as Rule::Result opens
    // a result (the descriptor stays the caller's).
    ReadableFile(int folderFd, const QByteArray& name);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // Opened, and a regular file.
    bool isOpen() const { return fd_ >= 0; }
    // Nothing stands at the path (or a folder on its way is missing).
    bool missing() const { return missing_; }
    // Something stood there, but no regular file: a FIFO, a device or a
    // folder (not kept open).
    bool notRegular() const { return notRegular_; }
    // The descriptor's file belongs to the user running the program.
    bool ownedByUser() const;
    int descriptor() const { return fd_; }
    qint64 size() const { return size_; }
    // Seconds since the epoch, nanoseconds included, of the last change of its bytes.
    qint64 modifiedNs() const { return modifiedNs_; }

    // At most `bytes` bytes from `offset`; shorter at the file's end, none
    // when the file is not open or cannot be read.
    std::optional<QByteArray> readAt(qint64 offset, qint64 bytes) const;

private:
    // Keeps the descriptor just opened when fstat calls it a regular file.
    void adopt(int fd);

    int fd_ = -1;
    bool missing_ = false;
    bool notRegular_ = false;
    qint64 size_ = 0;
    qint64 modifiedNs_ = 0;
    unsigned int owner_ = 0;
};

#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// Which file a path names, whatever way leads to it: through links of the
// folder or of the file, and through hard links, every path of one file has
// the same identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

inline size_t qHash(const FileIdentity& id, size_t seed = 0) noexcept {
    return qHashMulti(seed, id.device, id.inode);
}

// The identity of the file the path leads to (links followed); none when no
// file is there.
std::optional<FileIdentity> identityOf(const QString& path);

// True when the file system holding the path has less than `bytes` left for
// this user: after a write failed, that names the failure a full disk.
bool hasLessRoomThan(const QString& path, qint64 bytes);

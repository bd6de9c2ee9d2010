/*
 * Builds the attribute number of a path from lstat. A link gets Alias, plus Directory when its
 * target is a folder, and nothing from its own mode. Any other entry gets Directory, Archive or
 * System by its type, and ReadOnly from the mode bits that apply to the user. A name starting with
 * '.' adds Hidden. FileAttributes strips trailing slashes, reads the entry and hands its last
 * component to AttributesFromStat.
 */
#include "system/FileAttributes.h"

#include "system/AppError.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

bool userIsInGroup(gid_t group) {
    // The effective group is checked first. getgroups(0) then gives the count of supplementary
    // groups, and the second call may return fewer, so only `got` entries are examined.
    if (group == getegid()) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

// Read-only follows the mode bits that apply to this user, not access(): root
// may write anything, yet a file marked 0444 still reads as read-only to it.
bool isReadOnly(const struct stat& st) {
    // The owner bits decide for the owner even when the group or others bits would allow writing.
    if (st.st_uid == geteuid()) {
        return (st.st_mode & S_IWUSR) == 0;
    }
    if (userIsInGroup(st.st_gid)) {
        return (st.st_mode & S_IWGRP) == 0;
    }
    return (st.st_mode & S_IWOTH) == 0;
}

// "dir/" -> "dir", "/" and "//" -> "/".
QString withoutTrailingSeparators(const QString& path) {
    qsizetype end = path.size();
    // end > 1 keeps a lone '/', so the root stays a path.
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return path.left(end);
}

} // namespace

int AttributesFromStat(const QString& name, const struct stat& linkStat, bool targetIsFolder) {
    int value = 0;
    if (S_ISLNK(linkStat.st_mode)) {
        value |= Attr::Alias;
        if (targetIsFolder) {
            value |= Attr::Directory;
        }
    } else {
        if (S_ISDIR(linkStat.st_mode)) {
            value |= Attr::Directory;
        } else if (S_ISREG(linkStat.st_mode)) {
            value |= Attr::Archive;
        } else {
            value |= Attr::System;
        }
        if (isReadOnly(linkStat)) {
            value |= Attr::ReadOnly;
        }
    }
    // For example, a writable regular file ".notes" gives Archive | Hidden = 34, while "." and
    // ".." are never hidden.
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") &&
        name != QLatin1String("..")) {
        value |= Attr::Hidden;
    }
    return value;
}

int FileAttributes(const QString& path) {
    // A NUL would cut the encoded path short, so such a path counts as not found (76).
    if (path.isEmpty() || path.contains(QChar(0))) {
        throw AppError(ErrNo::PathNotFound);
    }
    const QString entry = withoutTrailingSeparators(path);
    const QByteArray encoded = QFile::encodeName(entry);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        throw AppError::fromErrno(errno);
    }
    bool targetIsFolder = false;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // stat follows the link, so a broken link simply reads as not leading to a folder.
        targetIsFolder = ::stat(encoded.constData(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    // The root has no name and so is never hidden. With no '/' at all, lastIndexOf gives -1 and
    // the whole entry is the name.
    const QString name = IsRootFolder(entry) ? QString() : entry.mid(entry.lastIndexOf('/') + 1);
    return AttributesFromStat(name, st, targetIsFolder);
}

bool IsRootFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    for (const QChar c : path) {
        if (c != QLatin1Char('/')) {
            return false;
        }
    }
    return true;
}

bool ExistsAsNonFolder(const QString& path) {
    struct stat st {};
    // stat follows links, so a link to a file counts, and a device or pipe also counts as a
    // non-folder.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace Platform

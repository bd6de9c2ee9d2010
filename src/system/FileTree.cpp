/*
 * Removes a folder tree bottom-up through descriptors opened relative to each parent, and makes a
 * chain of folders from the root down. emptyFolder and removeTree open folders with O_NOFOLLOW and
 * examine entries without following links, so a link found anywhere is unlinked and never entered.
 * makeFolders walks the components in order and stops at the first one that cannot be made, naming
 * the folder at fault.
 */
#include "system/FileTree.h"

#include <QFile>
#include <QStringList>

#include <cstring>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileTree {

namespace {

// Empties the folder open as `folder` (the descriptor is taken over and closed).
void emptyFolder(int folder) {
    // fdopendir takes over the descriptor, so closedir at the end closes it. When fdopendir fails,
    // the descriptor must be closed here.
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        // unlinkat removes files and links outright. Only when it fails is the entry examined as a
        // possible folder.
        if (::unlinkat(folder, name, 0) == 0) {
            continue;
        }
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW and O_NOFOLLOW keep a link to a folder from being entered. A folder
        // that cannot be opened is still tried with AT_REMOVEDIR, which fails while it is not
        // empty.
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            const int inner =
                ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                emptyFolder(inner);
            }
            ::unlinkat(folder, name, AT_REMOVEDIR);
        }
    }
    ::closedir(listing);
}

} // namespace

bool removeTree(const QString& path) {
    if (path.isEmpty()) {
        // An empty path names nothing, so nothing is left there.
        return true;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        // A path that is already absent counts as removed. Any other lstat failure returns false.
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Under lstat a link to a folder is not S_ISDIR, so only the link itself is removed.
        return ::unlink(native.constData()) == 0;
    }
    const int folder = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        emptyFolder(folder);
    }
    return ::rmdir(native.constData()) == 0;
}

QString makeFolders(const QString& path) {
    // SkipEmptyParts drops doubled and trailing slashes, so "/srv//x/" is made as "/srv" and then
    // "/srv/x". The built path always starts at the root.
    const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder;
    for (const QString& step : steps) {
        const QString parent = folder.isEmpty() ? QStringLiteral("/") : folder;
        folder += QLatin1Char('/') + step;
        const QByteArray name = QFile::encodeName(folder);
        struct stat st {};
        // stat follows links, so a link to a folder counts as an existing step.
        if (::stat(name.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return QStringLiteral("%1 is not a folder").arg(folder);
            }
            continue;
        }
        const int missing = errno;
        // ENOTDIR means a step above is not a folder, and EACCES means the parent cannot be
        // searched.
        if (missing == ENOTDIR) {
            return QStringLiteral("%1 is not a folder").arg(parent);
        }
        if (missing == EACCES) {
            return QStringLiteral("no permission to look into %1").arg(parent);
        }
        // EEXIST, meaning something was made at that name between the stat and the mkdir, is
        // passed over.
        if (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST) {
            continue;
        }
        const int error = errno;
        switch (error) {
        case EACCES:
        case EPERM:
            return QStringLiteral("no permission to make a folder in %1").arg(parent);
        case EROFS:
            return QStringLiteral("%1 is on a read-only file system").arg(parent);
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("the disk holding %1 is full").arg(parent);
        default:
            return QStringLiteral("%1 cannot be made: %2")
                .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    // The result is also empty when the path has no components, as with "/".
    return QString();
}

} // namespace FileTree

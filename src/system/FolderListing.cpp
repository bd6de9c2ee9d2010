#include "system/FolderListing.h"

#include "system/AppError.h"
#include "system/FileAttributes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace Platform {

namespace {

// Closes the directory stream on every way out.
struct DirCloser {
    DIR* dir;
    ~DirCloser() { ::closedir(dir); }
};

// Reads one entry's own attributes; false when it is not a folder
// or a link to one (files, or an entry that vanished while listing).
bool readSubFolder(int dirFd, const char* rawName, unsigned char type, SubFolder& out) {
    if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    if (::fstatat(dirFd, rawName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    bool targetIsFolder = false;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        targetIsFolder = ::fstatat(dirFd, rawName, &target, 0) == 0 && S_ISDIR(target.st_mode);
        if (!targetIsFolder) {
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    out.name = QFile::decodeName(rawName);
    out.attributes = AttributesFromStat(out.name, st, targetIsFolder);
    return true;
}

bool sameFolder(const QByteArray& a, const QByteArray& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The top of a volume: the folder's parent lies on another device, or the
// folder is its own parent (the root).
bool isVolumeTop(const QByteArray& folder) {
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.constData(), &self) != 0 ||
        ::stat((folder + "/..").constData(), &parent) != 0) {
        return false;
    }
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// ".Trash" or ".Trash-" followed by a user number.
bool isVolumeTrashName(const QString& name) {
    if (name == QLatin1String(".Trash")) {
        return true;
    }
    const QLatin1String prefix(".Trash-");
    if (!name.startsWith(prefix) || name.size() == prefix.size()) {
        return false;
    }
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        if (name.at(i) < QLatin1Char('0') || name.at(i) > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// $XDG_DATA_HOME/Trash; ~/.local/share/Trash when that variable is unset, empty
// or not an absolute path.
QString homeTrash() {
    QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !dataHome.startsWith(QLatin1Char('/'))) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return dataHome + QStringLiteral("/Trash");
}

} // namespace

bool IsTrashFolder(const QString& folder) {
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.contains(QChar(0))) {
        return false;
    }
    const QString name = path.mid(slash + 1);
    if (name == QLatin1String("Trash")) {
        return sameFolder(QFile::encodeName(path), QFile::encodeName(homeTrash()));
    }
    if (isVolumeTrashName(name)) {
        const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
        return isVolumeTop(QFile::encodeName(parent));
    }
    return false;
}

bool ListsBefore(const QString& a, const QString& b) {
    // Each code unit upper-cased on its own, as NTFS's case table does: "_" (95)
    // sorts after the letters, which compare as "A" (65) to "Z" (90).
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ua = QChar::toUpper(a.at(i).unicode());
        const char16_t ub = QChar::toUpper(b.at(i).unicode());
        if (ua != ub) {
            return ua < ub;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return QString::compare(a, b, Qt::CaseSensitive) < 0; // a fixed order for case twins
}

void SortLikeDirectoryListing(QStringList& names) {
    std::sort(names.begin(), names.end(), ListsBefore);
}

QList<SubFolder> ListSubFolders(const QString& folder) {
    if (folder.isEmpty() || folder.contains(QChar(0))) {
        throw AppError(ErrNo::PathNotFound);
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        throw AppError::fromErrno(errno);
    }
    DirCloser closer{dir};
    const int dirFd = ::dirfd(dir);

    QList<SubFolder> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                throw AppError::fromErrno(errno);
            }
            break;
        }
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        SubFolder sub;
        if (readSubFolder(dirFd, entry->d_name, entry->d_type, sub)) {
            found.append(sub);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const SubFolder& a, const SubFolder& b) { return ListsBefore(a.name, b.name); });
    return found;
}

} // namespace Platform

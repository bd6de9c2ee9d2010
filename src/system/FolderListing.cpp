#include "system/FolderListing.h"

#include "system/AppError.h"
#include "system/FileAttributes.h"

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

} // namespace

bool ListsBefore(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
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

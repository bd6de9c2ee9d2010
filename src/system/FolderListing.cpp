#include "system/FolderListing.h"

#include "system/AppError.h"
#include "system/FileAttributes.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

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

namespace {

// A name with the key it sorts by: each code unit upper-cased on its own, so
// comparing keys as text compares as ListsBefore does, without upper-casing
// again in every comparison.
struct SortEntry {
    QString key;
    qsizetype index; // where the name stands in the list being sorted
};

bool entryBefore(const SortEntry& a, const SortEntry& b, const QStringList& names) {
    if (a.key != b.key) {
        return a.key < b.key;
    }
    return QString::compare(names.at(a.index), names.at(b.index), Qt::CaseSensitive) < 0;
}

void callServe(const Serve& serve) {
    if (serve) {
        serve();
    }
}

// Sorts runs of this many entries, then merges them pairwise, serving between
// the steps: no step of a long sort takes more than a few milliseconds.
constexpr qsizetype SortRun = 1024;

void sortInSteps(std::vector<SortEntry>& entries, const QStringList& names, const Serve& serve) {
    const auto less = [&](const SortEntry& a, const SortEntry& b) {
        return entryBefore(a, b, names);
    };
    const auto size = static_cast<qsizetype>(entries.size());
    for (qsizetype start = 0; start < size; start += SortRun) {
        std::sort(entries.begin() + start, entries.begin() + std::min(start + SortRun, size), less);
        callServe(serve);
    }
    for (qsizetype width = SortRun; width < size; width *= 2) {
        for (qsizetype low = 0; low + width < size; low += 2 * width) {
            std::inplace_merge(entries.begin() + low, entries.begin() + low + width,
                               entries.begin() + std::min(low + 2 * width, size), less);
            callServe(serve);
        }
    }
}

QString sortKey(const QString& name) {
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (const QChar c : name) {
        *out++ = QChar(QChar::toUpper(c.unicode()));
    }
    return key;
}

// The positions of the names in the order SortLikeDirectoryListing gives.
std::vector<SortEntry> sortedOrder(const QStringList& names, const Serve& serve) {
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        entries.push_back({sortKey(names.at(i)), i});
        if ((i + 1) % SortRun == 0) {
            callServe(serve);
        }
    }
    sortInSteps(entries, names, serve);
    return entries;
}

} // namespace

void SortLikeDirectoryListing(QStringList& names, const Serve& serve) {
    QStringList sorted;
    sorted.reserve(names.size());
    for (const SortEntry& entry : sortedOrder(names, serve)) {
        sorted.append(names.at(entry.index));
    }
    names = sorted;
}

namespace {

// Each entry of the folder, "." and ".." aside, with the folder's descriptor,
// its name as the file system holds it and as decoded; nothing when the
// folder cannot be read.
void forEachEntry(
    const QString& folder,
    const std::function<void(int dirFd, const QByteArray& raw, const QString& name)>& take) {
    if (folder.isEmpty() || folder.contains(QChar(0))) {
        return;
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return;
    }
    DirCloser closer{dir};
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw != "." && raw != "..") {
            take(dirFd, raw, QFile::decodeName(raw));
        }
    }
}

} // namespace

QStringList ListUndecodableFileNames(const QString& folder) {
    QStringList names;
    forEachEntry(folder, [&names](int dirFd, const QByteArray& raw, const QString& name) {
        if (QFile::encodeName(name) == raw) {
            return; // decodes, and so reaches the file again
        }
        struct stat st {};
        if (::fstatat(dirFd, raw.constData(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
            return;
        }
        names.append(name);
    });
    return names;
}

QStringList ListEntryNames(const QString& folder) {
    QStringList names;
    forEachEntry(folder, [&names](int, const QByteArray& raw, const QString& name) {
        if (QFile::encodeName(name) == raw) {
            names.append(name);
        }
    });
    SortLikeDirectoryListing(names);
    return names;
}

QList<SubFolder> ListSubFolders(const QString& folder, const Serve& serve) {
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
        callServe(serve);
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        SubFolder sub;
        if (readSubFolder(dirFd, entry->d_name, entry->d_type, sub)) {
            found.append(sub);
        }
    }
    QStringList names;
    names.reserve(found.size());
    for (const SubFolder& sub : found) {
        names.append(sub.name);
    }
    QList<SubFolder> sorted;
    sorted.reserve(found.size());
    for (const SortEntry& entry : sortedOrder(names, serve)) {
        sorted.append(found.at(entry.index));
    }
    return sorted;
}

} // namespace Platform

#include "system/HeldFolder.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// As many links as the system itself follows in one path.
constexpr int MostLinks = 40;

// A folder is held to be reached, never listed: where the system allows it, it
// needs only to be searchable, as for a path opened by name (a 0711 folder on
// the way does not stop the run).
#ifdef O_PATH
constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// True when the group has no member but this user.
bool groupIsOurs(gid_t group) {
    if (group != ::getegid()) {
        return false;
    }
    const struct group* entry = ::getgrgid(group);
    if (entry == nullptr) {
        return false;
    }
    const struct passwd* me = ::getpwuid(::geteuid());
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (me == nullptr || qstrcmp(*member, me->pw_name) != 0) {
            return false;
        }
    }
    return true;
}

// The folders opened so far, from the root down; each with its path.
struct Walk {
    std::vector<int> fds;
    QByteArrayList paths;

    ~Walk() {
        for (int fd : fds) {
            ::close(fd);
        }
    }
    void push(int fd, const QByteArray& name) {
        const QByteArray& parent = paths.isEmpty() ? QByteArray() : paths.back();
        paths.append(parent == "/" ? "/" + name : parent + "/" + name);
        fds.push_back(fd);
    }
    void pop() {
        ::close(fds.back());
        fds.pop_back();
        paths.removeLast();
    }
    void toRoot() {
        while (fds.size() > 1) {
            pop();
        }
    }
};

QByteArrayList componentsOf(const QByteArray& path) {
    QByteArrayList parts;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty() && part != ".") {
            parts.append(part);
        }
    }
    return parts;
}

// True when no one but this user and root can change the folder's entries:
// nobody else may write to it, or it has the sticky bit and belongs to this
// user or root (as /tmp), so that each keeps to the entries of their own.
bool safeToWriteIn(const struct stat& folder) {
    if (!othersCanWriteFolder(folder.st_mode, folder.st_uid, folder.st_gid)) {
        return true;
    }
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    const bool foreignOwner = folder.st_uid != 0 && folder.st_uid != ::geteuid();
    return sticky && !foreignOwner;
}

} // namespace

bool othersCanWriteFolder(unsigned mode, unsigned owner, unsigned group) {
    if (owner != 0 && owner != ::geteuid()) {
        return true; // its owner can change its mode at any time
    }
    return (mode & S_IWOTH) != 0 || ((mode & S_IWGRP) != 0 && !groupIsOurs(group));
}

HeldFolder::HeldFolder(const QString& path, Missing missing) : path_(path) {
    QByteArray native = QFile::encodeName(path);
    if (!native.startsWith('/')) {
        native = QFile::encodeName(QDir::currentPath()) + "/" + native;
    }
    Walk walk;
    const int root = ::open("/", FolderFlags);
    if (root < 0) {
        throw AppError::fromErrno(errno);
    }
    walk.fds.push_back(root);
    walk.paths.append("/");
    std::deque<QByteArray> rest;
    for (const QByteArray& part : componentsOf(native)) {
        rest.push_back(part);
    }
    int links = 0;
    while (!rest.empty()) {
        const QByteArray name = rest.front();
        rest.pop_front();
        if (name == "..") {
            if (walk.fds.size() > 1) {
                walk.pop();
            }
            continue;
        }
        // The walk goes on through the current folder: whoever else can write
        // there could swap `name` for a link.
        const int here = walk.fds.back();
        struct stat folder {};
        if (::fstat(here, &folder) != 0) {
            throw AppError::fromErrno(errno);
        }
        const bool shared = othersCanWriteFolder(folder.st_mode, folder.st_uid, folder.st_gid);
        if (!safeToWriteIn(folder)) {
            throw UnsafeFolder(QFile::decodeName(walk.paths.back()));
        }
        const int fd = ::openat(here, name.constData(), FolderFlags);
        if (fd >= 0) {
            walk.push(fd, name);
            continue;
        }
        const int err = errno;
        if (err == ENOENT && missing == Missing::Create) {
            if (::mkdirat(here, name.constData(), 0777) != 0 && errno != EEXIST) {
                throw AppError::fromErrno(errno);
            }
            rest.push_front(name); // open what is there now, made by us or not
            continue;
        }
        struct stat entry {};
        if ((err == ELOOP || err == ENOTDIR) &&
            ::fstatat(here, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode)) {
            // In a folder others may write to (sticky), only a link of its
            // owner, of root or of this user is trusted, as the system does.
            if (shared && entry.st_uid != 0 && entry.st_uid != ::geteuid() &&
                entry.st_uid != folder.st_uid) {
                throw UnsafeFolder(QFile::decodeName(walk.paths.back()));
            }
            if (++links > MostLinks) {
                throw AppError::fromErrno(ELOOP);
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(here, name.constData(), target.data(),
                                           static_cast<size_t>(target.size()));
            if (n < 0 || n >= target.size()) {
                throw AppError::fromErrno(n < 0 ? errno : ENAMETOOLONG);
            }
            target.truncate(n);
            if (target.startsWith('/')) {
                walk.toRoot();
            }
            const QByteArrayList parts = componentsOf(target);
            for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
                rest.push_front(*it);
            }
            continue;
        }
        throw AppError::fromErrno(err);
    }
    // The folder itself takes the files: another hand there could rename
    // anything over them once they stand.
    struct stat last {};
    if (::fstat(walk.fds.back(), &last) != 0) {
        throw AppError::fromErrno(errno);
    }
    if (!safeToWriteIn(last)) {
        throw UnsafeFolder(QFile::decodeName(walk.paths.back()));
    }
    fd_ = walk.fds.back();
    walk.fds.pop_back();
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

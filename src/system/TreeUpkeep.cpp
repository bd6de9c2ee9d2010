#include "system/TreeUpkeep.h"

#include "system/AppError.h"
#include "system/HeldFolder.h"
#include "system/RegularFile.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TreeUpkeep {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in the folder open as `folder` (the descriptor stays the caller's).
QList<QByteArray> namesIn(int folder) {
    QList<QByteArray> names;
    const int listingFd = ::dup(folder);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.append(QByteArray(name));
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end()); // the same order every run
    return names;
}

class Walk {
public:
    Walk(const Rules& rules) : rules_(rules) {}

    // Walks the folder open as `folder` at `path`; true when it holds nothing
    // after the walk (or would hold nothing, in a dry run) and something in it
    // went.
    bool folder(int folder, const QString& path) {
        const QList<QByteArray> names = namesIn(folder);
        int gone = 0;
        for (const QByteArray& name : names) {
            gone += entry(folder, path, name) ? 1 : 0;
        }
        if (gone == 0) {
            return false;
        }
        return rules_.dryRun ? gone == names.size() : namesIn(folder).isEmpty();
    }

    QList<Event> events;

private:
    // True when the entry went (or would go).
    bool entry(int folder, const QString& folderPath, const QByteArray& name) {
        const QString path = folderPath + QLatin1Char('/') + QFile::decodeName(name);
        struct stat seen {};
        if (::fstatat(folder, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        if (S_ISDIR(seen.st_mode)) {
            return subfolder(folder, path, name);
        }
        if (!S_ISREG(seen.st_mode) || !rules_.candidate || !rules_.candidate(path)) {
            return false;
        }
        const ReadableFile file(folder, name);
        if (!file.isOpen() || !rules_.removable || !rules_.removable(path, file)) {
            return false;
        }
        if (rules_.dryRun) {
            events.append({Event::Kind::WouldRemove, path});
            return true;
        }
        // The name still names the file judged: only then does it go.
        struct stat now {};
        struct stat judged {};
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstat(file.descriptor(), &judged) != 0 || !sameFile(now, judged)) {
            events.append({Event::Kind::NotRemoved, path,
                           QStringLiteral("it was replaced while it was judged")});
            return false;
        }
        if (::unlinkat(folder, name.constData(), 0) != 0) {
            events.append(
                {Event::Kind::NotRemoved, path, AppError::fromErrno(errno).description()});
            return false;
        }
        events.append({Event::Kind::Removed, path});
        return true;
    }

    bool subfolder(int folder, const QString& path, const QByteArray& name) {
        const int inner =
            ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) {
            return false;
        }
        struct stat st {};
        // Nothing is judged in a folder others may change: no result is ever
        // written there.
        const bool safe =
            ::fstat(inner, &st) == 0 && !othersCanWriteFolder(st.st_mode, st.st_uid, st.st_gid);
        const bool emptied = safe && this->folder(inner, path);
        if (!emptied) {
            ::close(inner);
            return false;
        }
        const QString shown = path + QLatin1Char('/');
        if (rules_.dryRun) {
            ::close(inner);
            events.append({Event::Kind::WouldRemove, shown});
            return true;
        }
        struct stat now {};
        const bool same = ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                          sameFile(now, st);
        ::close(inner);
        if (!same) {
            return false;
        }
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0) {
            // Something came in meanwhile: the folder stays.
            if (errno != ENOTEMPTY && errno != EEXIST) {
                events.append(
                    {Event::Kind::NotRemoved, shown, AppError::fromErrno(errno).description()});
            }
            return false;
        }
        events.append({Event::Kind::Removed, shown});
        return true;
    }

    const Rules& rules_;
};

} // namespace

QList<Event> prune(const QString& root, const Rules& rules) {
    Walk walk(rules);
    try {
        const HeldFolder held(root);
        // The held folder is a place, not a listing: the same folder is
        // opened from it for reading.
        const int listed = ::openat(held.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0) {
            throw AppError::fromErrno(errno);
        }
        walk.folder(listed, root);
        ::close(listed);
    } catch (const UnsafeFolder& error) {
        walk.events.append({Event::Kind::NotRemoved, root + QLatin1Char('/'), {}, error.folder()});
    } catch (const AppError& error) {
        if (error.number() != ErrNo::PathNotFound && error.number() != ErrNo::FileNotFound) {
            walk.events.append(
                {Event::Kind::NotRemoved, root + QLatin1Char('/'), error.description()});
        }
    }
    return walk.events;
}

} // namespace TreeUpkeep

/*
 * Makes, uses and removes a batch's private work folder, and clears those left by dead runs. The
 * constructor names the folder after the process id and the start time read from /proc, creates it
 * with mkdtemp, registers it with Interruptions and holds a flock on it. notePending leaves
 * "pending-N" links in it that point at temporary results elsewhere. removeAbandoned takes a
 * folder as dead when its pid and start time no longer match a live process and its lock is free;
 * it then unlinks the results that folder's links name and removes the folder.
 */
#include "system/WorkFolder.h"

#include "system/AppError.h"
#include "system/FileTree.h"
#include "system/Interruptions.h"
#include "system/PendingFile.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray NotePrefix = "pending-";

// The start time of a process (clock ticks after boot, field 22 of its stat
// line), or -1 when there is no such process.
long long processStartTime(long long pid) {
    // Reading /proc ties this to Linux; a process that is gone or cannot be read gives -1.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')'); // the name may hold blanks and ')'
    if (close < 0) {
        return -1;
    }
    // The offset close + 2 skips the ')' and the blank after it.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    bool ok = false;
    // A short line or a field that is not a number gives -1.
    const long long start = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : -1;
    return ok ? start : -1;
}

// True when the run named in a work folder's name is still alive.
bool runIsAlive(const QByteArray& name) {
    // "tessarine-work-4242-123456-Ab3xYz" splits into "4242", "123456" and "Ab3xYz"; any other
    // count of parts counts as dead.
    const QList<QByteArray> parts =
        name.mid(QFile::encodeName(WorkFolder::namePrefix()).size()).split('-');
    if (parts.size() != 3) {
        return false;
    }
    bool pidOk = false;
    bool startOk = false;
    const long long pid = parts.at(0).toLongLong(&pidOk);
    const long long start = parts.at(1).toLongLong(&startOk);
    // A reused pid whose process has another start time counts as dead.
    return pidOk && startOk && pid > 0 && processStartTime(pid) == start;
}

// Removes the temporary results a dead run noted in its work folder.
void removeNotedResults(int folder) {
    // closedir closes the descriptor fdopendir was given, so a duplicate is listed and the
    // caller's descriptor stays open.
    const int listingFd = ::dup(folder);
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr) {
        if (listingFd >= 0) {
            ::close(listingFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!QByteArray(entry->d_name).startsWith(NotePrefix)) {
            continue;
        }
        char target[4096];
        const ssize_t length = ::readlinkat(folder, entry->d_name, target, sizeof target - 1);
        // An entry that is no link, or cannot be read as one, is skipped.
        if (length <= 0) {
            continue;
        }
        target[length] = '\0';
        const QByteArray path(target, length);
        struct stat st {};
        // Only a file of ours that still bears a temporary result's name.
        if (PendingFile::isTemporaryName(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1))) &&
            ::lstat(target, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlink(target);
        }
    }
    ::closedir(listing);
}

} // namespace

WorkFolder::WorkFolder(const QString& place) {
    // When our own start time cannot be read, "0" stands in the name.
    QByteArray start = "0";
    if (const long long own = processStartTime(::getpid()); own >= 0) {
        start = QByteArray::number(own);
    }
    QByteArray name = QFile::encodeName(place) + '/' + QFile::encodeName(namePrefix()) +
                      QByteArray::number(::getpid()) + '-' + start + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and makes the folder with mode 0700.
    if (::mkdtemp(name.data()) == nullptr) {
        throw AppError::fromErrno(errno);
    }
    path_ = QFile::decodeName(name);
    // Registered before the lock is taken, so an interruption from here on removes the folder.
    Interruptions::addLeftover(path_);
    // When this open fails, lock_ stays -1 and the folder is used unlocked.
    lock_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ >= 0) {
        ::flock(lock_, LOCK_EX | LOCK_NB); // where locks are not supported, the name decides
    }
}

WorkFolder::~WorkFolder() {
    remove();
}

bool WorkFolder::isGone() const {
    struct stat st {};
    // lstat does not follow a link, so a link put at the name counts as gone.
    return ::lstat(QFile::encodeName(path_).constData(), &st) != 0 || !S_ISDIR(st.st_mode);
}

QString WorkFolder::newScratchFolder(const QString& hint) const {
    // With the default hint this gives "<work folder>/file-XXXXXX".
    QByteArray name = QFile::encodeName(path_ + QLatin1Char('/') + hint) + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        throw AppError::fromErrno(errno);
    }
    return QFile::decodeName(name);
}

QString WorkFolder::notePending(const QString& temporaryPath) {
    // notes_ counts per work folder: "pending-1", "pending-2", and so on.
    QString note =
        path_ + QLatin1Char('/') + QFile::decodeName(NotePrefix) + QString::number(++notes_);
    if (::symlink(QFile::encodeName(temporaryPath).constData(),
                  QFile::encodeName(note).constData()) != 0) {
        return QString(); // the temporary file is still removed by its owner
    }
    return note;
}

void WorkFolder::forgetPending(const QString& note) {
    // The empty note returned by a failed notePending does nothing.
    if (!note.isEmpty()) {
        ::unlink(QFile::encodeName(note).constData());
    }
}

void WorkFolder::remove() {
    // path_ is cleared at the end, so a second call returns here.
    if (path_.isEmpty()) {
        return;
    }
    FileTree::removeTree(path_);
    Interruptions::removeLeftover(path_);
    // The lock is closed only after removeTree, so the folder stays locked while it is removed.
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
    path_.clear();
}

int WorkFolder::removeAbandoned(const QString& place) {
    const QByteArray nativePlace = QFile::encodeName(place);
    // Any failure here returns 0 rather than throwing.
    const int placeFd = ::open(nativePlace.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (placeFd < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(placeFd);
    if (listing == nullptr) {
        ::close(placeFd);
        return 0;
    }
    const QByteArray prefix = QFile::encodeName(namePrefix());
    QList<QByteArray> abandoned;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        struct stat st {};
        if (!name.startsWith(prefix) ||
            ::fstatat(placeFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || runIsAlive(name)) {
            continue;
        }
        const int folder =
            ::openat(placeFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            continue;
        }
        // A failure other than EWOULDBLOCK (no lock support) lets the folder be removed; the lock
        // taken here goes when it is closed.
        if (::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(folder); // a live run in another process space holds it
            continue;
        }
        removeNotedResults(folder);
        ::close(folder);
        // Folders are removed only after the listing is closed, so the folder being read is not
        // changed during the read.
        abandoned.append(name);
    }
    ::closedir(listing);
    int removed = 0;
    for (const QByteArray& name : abandoned) {
        if (FileTree::removeTree(QFile::decodeName(nativePlace + '/' + name))) {
            ++removed;
        }
    }
    return removed;
}

/*
 * Builds a file beside its target under an unused temporary name, then either replaces the target
 * with it in one rename or removes it. The constructor holds the target's folder open and creates
 * the temporary file exclusively inside it. fillFrom or append write through the one descriptor,
 * complete sets the final mode and flushes, and commit checks file identities and renames within
 * the held folder. From creation until commit or discard, the temporary name is registered with
 * Interruptions and, when given, the work folder. discard, also run by the destructor, undoes
 * whatever is left.
 */
#include "system/PendingFile.h"

#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/Interruptions.h"
#include "system/WorkFolder.h"
#include "system/WriteAll.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr qsizetype LongestKeptName = 200;

// Tries at as many fresh names before giving up on a folder.
constexpr int MostTries = 100;

// ".<name>.tessarine-", the target's name cut short when it is long.
QByteArray temporaryStem(const QString& targetName) {
    // Cut whole characters only, so the name encodes and decodes unchanged.
    QString name = targetName;
    // Chops one UTF-16 unit, or two when the last is the low half of a surrogate pair, until the
    // encoded name is at most 200 bytes. With the dot, ".tessarine-" and six letters, the whole
    // name is at most 1 + 200 + 11 + 6 = 218 bytes.
    while (QFile::encodeName(name).size() > LongestKeptName) {
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    }
    return "." + QFile::encodeName(name) + ".tessarine-";
}

QByteArray randomLetters(int count) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray letters(count, Qt::Uninitialized);
    for (char& c : letters) {
        // sizeof counts the string's closing NUL, so the bound of 62 picks only letters and
        // digits.
        c = Letters[QRandomGenerator::system()->bounded(int(sizeof(Letters) - 1))];
    }
    return letters;
}

mode_t newFileMode() {
    // The mask can only be read by setting it, so it is set to 0 and put straight back. With a
    // mask of 022 the mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

PendingFile::PendingFile(const QString& targetPath, WorkFolder* journal,
                         HeldFolder::Missing missing, Existing existing)
    : target_(targetPath), journal_(journal) {
    const qsizetype slash = targetPath.lastIndexOf(QLatin1Char('/'));
    // "name" has the folder ".", "/name" has "/", and "/a/b" has "/a". mid(slash + 1) gives the
    // whole path when there is no slash.
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : targetPath.left(slash);
    const QString name = targetPath.mid(slash + 1);
    folder_ = std::make_unique<HeldFolder>(folder, missing);
    name_ = QFile::encodeName(name);
    // This is judged before any temporary file exists, so throwing here leaves nothing to remove.
    if (existing == Existing::RegularOrNone) {
        const Target found = target();
        if (found != Target::None && found != Target::RegularFile) {
            throw UnwantedTarget(found);
        }
    }
    const QByteArray stem = temporaryStem(name);
    // A taken name (EEXIST) is retried with new letters. Any other error, or EEXIST once the count
    // reaches MostTries, throws.
    for (int tries = 0; fd_ < 0; ++tries) {
        const QByteArray candidate = stem + randomLetters(6);
        fd_ = ::openat(folder_->fd(), candidate.constData(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporary_ = candidate;
        } else if (errno != EEXIST || tries >= MostTries) {
            throw AppError::fromErrno(errno);
        }
    }
    // Registered only after the file exists, so both lists name a real file.
    Interruptions::addLeftover(temporaryPath());
    if (journal_) {
        note_ = journal_->notePending(temporaryPath());
    }
}

PendingFile::~PendingFile() {
    discard();
}

QString PendingFile::temporaryPath() const {
    if (temporary_.isEmpty()) {
        return QString();
    }
    const QString folder = folder_->path();
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) +
           QFile::decodeName(temporary_);
}

void PendingFile::fillFrom(const QString& source) {
    if (fd_ < 0) {
        throw AppError(ErrNo::PathFileAccess);
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw AppError::fromErrno(errno);
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // errno is saved before close() can change it.
            const int err = errno;
            ::close(in);
            throw AppError::fromErrno(err);
        }
        if (n == 0) {
            break;
        }
        // The chunk is wrapped without copying, and writeAll gets exactly the n bytes read.
        if (const int err = writeAll(fd_, QByteArray::fromRawData(buffer.constData(), n))) {
            ::close(in);
            throw AppError::fromErrno(err);
        }
    }
    ::close(in);
    complete();
}

void PendingFile::append(const QByteArray& bytes) {
    if (fd_ < 0) {
        throw AppError(ErrNo::PathFileAccess);
    }
    // Bytes go at the descriptor's current offset, after whatever fillFrom or earlier appends
    // wrote.
    if (const int err = writeAll(fd_, bytes)) {
        throw AppError::fromErrno(err);
    }
}

void PendingFile::complete() {
    if (fd_ < 0) {
        throw AppError(ErrNo::PathFileAccess);
    }
    // The mode is set first, then fsync puts the data on disk before commit's rename can expose
    // it.
    if (::fchmod(fd_, newFileMode()) != 0 || ::fsync(fd_) != 0) {
        throw AppError::fromErrno(errno);
    }
}

PendingFile::Target PendingFile::target() const {
    struct stat st {};
    if (::fstatat(folder_->fd(), name_.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A failure other than a missing name counts as Other, not None.
        return errno == ENOENT ? Target::None : Target::Other;
    }
    if (S_ISLNK(st.st_mode)) {
        return Target::Link;
    }
    return S_ISREG(st.st_mode) ? Target::RegularFile : Target::Other;
}

void PendingFile::commit() {
    if (temporary_.isEmpty()) {
        throw AppError(ErrNo::PathFileAccess);
    }
    struct stat older {};
    // This look-up follows a link, so a link to a read-only file also refuses the commit. A folder
    // under the name is not judged here.
    if (::fstatat(folder_->fd(), name_.constData(), &older, 0) == 0 && !S_ISDIR(older.st_mode) &&
        (Platform::AttributesFromStat(QString(), older, false) & Platform::Attr::ReadOnly) != 0) {
        discard();
        throw AppError(ErrNo::PermissionDenied);
    }
    // The name must still be the file written here: someone who can write in
    // the folder may have put something else under it, which is not renamed
    // into place. (The held folder is one only this user and root can change,
    // so this is a second line.)
    struct stat written {};
    struct stat named {};
    // The device and inode of the open descriptor must match what the temporary name holds now.
    if (::fstat(fd_, &written) != 0 ||
        ::fstatat(folder_->fd(), temporary_.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
        const QString folder = folder_->path();
        // A folder removed meanwhile took the temporary file with it: nobody
        // swapped anything, the folder is gone.
        struct stat held {};
        // A held folder with no links left has been removed. Only then is the error PathNotFound
        // rather than UnsafeFolder.
        const bool removed = ::fstat(folder_->fd(), &held) == 0 && held.st_nlink == 0;
        discard();
        if (removed) {
            throw AppError(ErrNo::PathNotFound);
        }
        throw UnsafeFolder(folder);
    }
    // The rename happens inside the held folder, never by path, with the file
    // still open: afterwards the target's name must hold this very file.
    if (::renameat(folder_->fd(), temporary_.constData(), folder_->fd(), name_.constData()) != 0) {
        // Saved before discard(), whose close and unlink may change errno.
        const int err = errno;
        discard();
        throw AppError::fromErrno(err);
    }
    // The name is unregistered before temporary_ is cleared, because temporaryPath() is empty
    // afterwards. Clearing also makes a later discard() skip unlinkat on a name that now belongs
    // to the target.
    Interruptions::removeLeftover(temporaryPath());
    temporary_.clear();
    if (journal_) {
        journal_->forgetPending(note_);
    }
    struct stat placed {};
    // A second identity check, after the rename, of what the target's name now holds.
    const bool ours =
        ::fstatat(folder_->fd(), name_.constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(placed.st_mode) && placed.st_dev == written.st_dev &&
        placed.st_ino == written.st_ino;
    const int closed = ::close(fd_);
    // Read at once, because a close error is reported only when the identity check passed.
    const int closeErr = errno;
    // The descriptor is marked closed before either throw, so the destructor does not close it
    // again.
    fd_ = -1;
    if (!ours) {
        throw UnsafeFolder(folder_->path());
    }
    if (closed != 0) {
        throw AppError::fromErrno(closeErr);
    }
}

void PendingFile::discard() {
    // Each step guards itself, so a second call, or a call after commit, does nothing more.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (temporary_.isEmpty()) {
        return;
    }
    ::unlinkat(folder_->fd(), temporary_.constData(), 0);
    Interruptions::removeLeftover(temporaryPath());
    temporary_.clear();
    if (journal_) {
        journal_->forgetPending(note_);
    }
}

bool PendingFile::isTemporaryName(const QString& fileName) {
    // Matches the names made here: a leading dot, any text (newlines included by the option), then
    // ".tessarine-" and exactly six letters or digits.
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.tessarine-[A-Za-z0-9]{6}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

bool isReadOnlyFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return (Platform::AttributesFromStat(QString(), st, false) & Platform::Attr::ReadOnly) != 0;
}

bool isOtherUsersFile(const QString& path) {
    struct stat st {};
    // Ownership is compared with the effective user id, and a folder never counts.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           st.st_uid != ::geteuid();
}

void renameOver(const QString& from, const QString& to) {
    // rename() replaces the target in one step and fails across file systems.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw AppError::fromErrno(errno);
    }
}

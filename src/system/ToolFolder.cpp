#include "system/ToolFolder.h"

#include "system/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace ToolFolder {

namespace {

constexpr mode_t PrivateMode = 0700;

// Whether the path names a real folder (not a link) of ours; when it does, it
// is made private again should it have been loosened.
bool isOurFolder(const QByteArray& native) {
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    if ((st.st_mode & 07777) != PrivateMode && ::chmod(native.constData(), PrivateMode) != 0) {
        throw AppError::fromErrno(errno);
    }
    return true;
}

// A private folder of a fresh name, "tessarine-<uid>-XXXXXX" beside where the
// usual one would be: one made so earlier, when it is still there and ours,
// otherwise a new one (mkdtemp makes it ours alone, mode 0700).
QString freshPrivateFolder() {
    const QString prefix = privateFolderPath() + QLatin1Char('-');
    const QFileInfo usual(prefix);
    const QDir parent = usual.dir();
    const QStringList earlier = parent.entryList(
        {usual.fileName() + QStringLiteral("??????")},
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : earlier) {
        QString folder = parent.filePath(name);
        if (isOurFolder(QFile::encodeName(folder))) {
            return folder;
        }
    }
    QByteArray name = QFile::encodeName(prefix + QStringLiteral("XXXXXX"));
    if (::mkdtemp(name.data()) == nullptr) {
        throw AppError::fromErrno(errno);
    }
    return QFile::decodeName(name);
}

// The private folder must be ours alone: another user who could plant or swap a
// tool file there would have the next batch run their program. One whose name
// is taken (by a link, a file, or a folder of another user) is passed over for a
// fresh one, so that nobody can keep our batches from running by taking the
// name first.
QString trustedPrivateFolder() {
    QString folder = privateFolderPath();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), PrivateMode) != 0 && errno != EEXIST) {
        throw AppError::fromErrno(errno);
    }
    return isOurFolder(native) ? folder : freshPrivateFolder();
}

} // namespace

QString path() {
    const QString temp = qEnvironmentVariable("TEMP");
    QString place = temp.isEmpty() ? privateFolderPath() : temp;
    try {
        if (temp.isEmpty()) {
            place = trustedPrivateFolder();
        }
        struct stat st {};
        if (::stat(QFile::encodeName(place).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            throw UnusablePlace(place, AppError(ErrNo::PathNotFound), false, true);
        }
        if (!isSafePlace(place)) {
            throw UnusablePlace(place, AppError(ErrNo::PermissionDenied), true);
        }
        // The place as checked: a link on the way (which its owner could point
        // elsewhere later) is not followed again.
        return canonicalPath(place);
    } catch (const UnusablePlace&) {
        throw;
    } catch (const AppError& error) {
        throw UnusablePlace(place, error, false);
    }
}

QString canonicalPath(const QString& folder) {
    char resolved[PATH_MAX];
    if (::realpath(QFile::encodeName(folder).constData(), resolved) == nullptr) {
        throw AppError::fromErrno(errno);
    }
    return QFile::decodeName(resolved);
}

bool isSafePlace(const QString& folder) {
    const QByteArray canonical = QFile::encodeName(canonicalPath(folder));
    // Every folder from the root down to the place itself.
    for (qsizetype end = 0; end >= 0; end = canonical.indexOf('/', end + 1)) {
        const QByteArray step = end == 0 ? QByteArray("/") : canonical.left(end);
        struct stat st {};
        if (::lstat(step.constData(), &st) != 0) {
            throw AppError::fromErrno(errno);
        }
        if (!S_ISDIR(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid())) {
            return false;
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return false;
        }
        if (end == 0 && canonical.size() == 1) {
            break;
        }
    }
    struct stat st {};
    if (::lstat(canonical.constData(), &st) != 0) {
        throw AppError::fromErrno(errno);
    }
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

QString privateFolderPath() {
    return QDir::tempPath() + QStringLiteral("/tessarine-") + QString::number(::geteuid());
}

bool programsCanRun(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) {
        return true;
    }
    return (fs.f_flag & ST_NOEXEC) == 0;
}

} // namespace ToolFolder

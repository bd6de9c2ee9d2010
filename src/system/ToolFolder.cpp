#include "system/ToolFolder.h"

#include "system/AppError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ToolFolder {

namespace {

constexpr mode_t PrivateMode = 0700;

// The private folder must be ours alone: another user who could plant or swap a
// tool file there would have the next batch run their program.
QString trustedPrivateFolder() {
    QString folder = privateFolderPath();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), PrivateMode) != 0 && errno != EEXIST) {
        throw AppError::fromErrno(errno);
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        throw AppError::fromErrno(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        throw AppError(ErrNo::PermissionDenied);
    }
    if ((st.st_mode & 07777) != PrivateMode && ::chmod(native.constData(), PrivateMode) != 0) {
        throw AppError::fromErrno(errno);
    }
    return folder;
}

} // namespace

QString path() {
    const QString temp = qEnvironmentVariable("TEMP");
    return temp.isEmpty() ? trustedPrivateFolder() : temp;
}

QString privateFolderPath() {
    return QDir::tempPath() + QStringLiteral("/tessarine-") + QString::number(::geteuid());
}

} // namespace ToolFolder

/*
 * Checks and writes the user's own tool programs. The check uses lstat for owner, mode and size.
 * The write goes through a scratch file that is renamed over the target.
 */
#include "system/PrivateFiles.h"

#include "system/AppError.h"
#include "system/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {
constexpr mode_t ProgramMode = 0700;
} // namespace

bool isOwnPrivateProgram(const QString& path, qint64 size) {
    struct stat st {};
    // lstat judges a link itself, so a link never passes as a regular file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IXUSR) != 0 &&
           st.st_size == size;
}

void writeProgramAndRenameOver(const QString& target, const QByteArray& bytes) {
    QByteArray scratch = QFile::encodeName(target) + ".XXXXXX";
    // mkstemp replaces XXXXXX with unique letters and creates the file exclusively.
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) {
        throw AppError::fromErrno(errno);
    }
    // Closes the file, removes the scratch file and throws. The throw leaves the function.
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    };
    if (const int err = writeAll(fd, bytes)) {
        fail(err);
    }
    if (::fchmod(fd, ProgramMode) != 0) {
        fail(errno);
    }
    // The descriptor is not closed again here; only the scratch file is removed.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    }
    // The scratch name sits beside the target, so the rename stays within one file system.
    if (::rename(scratch.constData(), QFile::encodeName(target).constData()) != 0) {
        const int err = errno;
        ::unlink(scratch.constData());
        throw AppError::fromErrno(err);
    }
}

} // namespace PrivateFiles

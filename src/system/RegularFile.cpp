/*
 * Classifies paths by stat and opens files for reading so that the opened descriptor itself is
 * judged. The constructors open without blocking and pass the descriptor to adopt. adopt keeps it
 * only for a regular file and records size, modification time and owner. readAt then reads through
 * that descriptor with pread.
 */
#include "system/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileKind kindOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return FileKind::Missing;
    }
    if (S_ISREG(st.st_mode)) {
        return FileKind::Regular;
    }
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool isOutOfReach(const QString& path) {
    struct stat st {};
    // Only a permission error counts; a missing path gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES;
}

ReadableFile::ReadableFile(const QString& path, Rule rule) {
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (rule == Rule::Result ? O_NOFOLLOW : 0);
    int fd = -1;
    // The open is retried while it is interrupted.
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    adopt(fd);
}

ReadableFile::ReadableFile(int folderFd, const QByteArray& name) {
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.constData(),
                      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    adopt(fd);
}

void ReadableFile::adopt(int fd) {
    if (fd < 0) {
        // errno is read first, while it still belongs to the failed open. A link refused by
        // O_NOFOLLOW fails with another code, so neither flag is set.
        missing_ = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    struct stat st {};
    const bool judged = ::fstat(fd, &st) == 0;
    if (!judged || !S_ISREG(st.st_mode)) {
        // When fstat itself fails nothing is known, so notRegular_ stays false.
        notRegular_ = judged;
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = st.st_size;
    // A time of 2 s and 5 ns gives 2000000005.
    modifiedNs_ = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    owner_ = st.st_uid;
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ReadableFile::ownedByUser() const {
    return fd_ >= 0 && owner_ == ::geteuid();
}

std::optional<QByteArray> ReadableFile::readAt(qint64 offset, qint64 bytes) const {
    if (fd_ < 0 || offset < 0 || bytes < 0) {
        return std::nullopt;
    }
    // The length is clamped to what fstat said is left. Size 100, offset 90 and 50 bytes asked
    // give 10, and offset 150 gives an empty array.
    QByteArray data(qMax<qint64>(0, qMin<qint64>(bytes, size_ - offset)), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::pread(fd_, data.data() + filled,
                                  static_cast<size_t>(data.size() - filled), offset + filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    // A file that shrank since opening ends the loop early, and the data is cut to what arrived.
    data.truncate(filled);
    return data;
}

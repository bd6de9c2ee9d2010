/*
 * Thin wrappers over pread, pwrite, fstat and fcntl that return failures as errno values instead
 * of throwing.
 */
#include "system/DescriptorIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DescriptorIo {

qint64 readAt(int fd, qint64 offset, char* buffer, qint64 size) {
    for (;;) {
        // pread neither uses nor moves the descriptor's offset. EINTR loops, and any other failure
        // returns its errno negated.
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(size), offset);
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

int writeAllAt(int fd, qint64 offset, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write of zero bytes would loop forever, so it counts as an I/O error.
        if (n == 0) {
            return EIO;
        }
        data += n;
        offset += n;
        size -= n;
    }
    return 0;
}

qint64 sizeOf(int fd) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return -errno;
    }
    return facts.st_size;
}

int duplicate(int fd) {
    // Takes the lowest free descriptor number from 0 up, with close-on-exec set.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy >= 0 ? copy : -errno;
}

void close(int fd) {
    // Negative values, such as the result of a failed duplicate(), are ignored.
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace DescriptorIo

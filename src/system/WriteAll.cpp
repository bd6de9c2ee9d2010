/*
 * Calls write() until every byte is out or a write fails.
 */
#include "system/WriteAll.h"

#include <cerrno>
#include <unistd.h>

int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            // An interrupted write is tried again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        left -= n;
    }
    return 0;
}

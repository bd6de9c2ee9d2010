#pragma once

#include <QtGlobal>

// Reading and writing at given offsets of a file the caller holds open, so
// that nothing depends on, or moves, the descriptor's own offset (two readers
// of one descriptor never disturb each other). Interrupted calls are retried.
namespace DescriptorIo {

// Reads up to `size` bytes at `offset`. Returns the count read (0 at the end
// of the file), or -errno.
qint64 readAt(int fd, qint64 offset, char* buffer, qint64 size);

// Writes all `size` bytes at `offset`, retrying short writes. Returns 0, or
// the errno of the write that failed.
int writeAllAt(int fd, qint64 offset, const char* data, qint64 size);

// The size of the open file, or -errno.
qint64 sizeOf(int fd);

// A second descriptor of the same open file (close-on-exec), for a library
// that closes the descriptor it is given; -errno when none can be made.
int duplicate(int fd);

// Closes a descriptor duplicate() made.
void close(int fd);

} // namespace DescriptorIo

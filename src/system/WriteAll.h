#pragma once

#include <QByteArray>

// Writes every byte to an open file descriptor, retrying short and interrupted
// writes. Returns 0, or the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes);

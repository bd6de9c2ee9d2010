#pragma once

#include <QByteArray>

// The bytes an ID3v2 tag takes at the start of a file, read from the file's
// first 10 bytes (`head`): its size is four 7-bit bytes after the header, and
// a footer adds 10 more. 0 when `head` is no ID3v2 header.
inline qint64 id3v2Length(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3")) {
        return 0;
    }
    const qint64 size = (qint64(head.at(6) & 0x7f) << 21) | ((head.at(7) & 0x7f) << 14) |
                        ((head.at(8) & 0x7f) << 7) | (head.at(9) & 0x7f);
    return 10 + size + ((head.at(5) & 0x10) != 0 ? 10 : 0);
}

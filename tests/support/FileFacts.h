#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// What the file system says of one entry, read without following a link; zero
// when the entry cannot be read.
namespace FileFacts {

inline struct stat entryOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

inline mode_t modeOf(const QString& path) {
    return entryOf(path).st_mode;
}

inline ino_t inodeOf(const QString& path) {
    return entryOf(path).st_ino;
}

} // namespace FileFacts

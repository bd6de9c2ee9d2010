#pragma once

#include <QByteArray>
#include <QString>

// The cover picture of a folder of sources: a file named cover, folder, front
// or album (that order) with .jpg, .jpeg or .png (that order), case ignored.
// Only a regular file is taken, opened by the program's own descriptor without
// following a link at its name and without waiting on a pipe; its type comes
// from its bytes, not its name.
namespace FolderCover {

struct Cover {
    QString path;     // empty when the folder has none
    QByteArray bytes; // the whole file
    QString mime;     // "image/jpeg" or "image/png", from its bytes
    QByteArray id;    // the first 8 bytes of its SHA-256

    bool found() const { return !bytes.isEmpty(); }
};

// The largest file taken as a folder cover.
constexpr qint64 LargestCover = qint64(64) * 1024 * 1024;

// The cover of `folder`: the first name in the order above that stands for a
// regular file of at most LargestCover bytes holding a JPEG or PNG picture;
// none when no name does.
Cover find(const QString& folder);

} // namespace FolderCover

#pragma once

#include <QString>

#include <sys/stat.h>

// The attribute set of a file or folder, as the error reports and the folder
// walk know it from the Windows file system, read here from lstat so that a
// symbolic link is seen as a link and never followed.
namespace Platform {

namespace Attr {
constexpr int ReadOnly = 1;   // the user may not write it (mode bits that apply to the user)
constexpr int Hidden = 2;     // the name begins with '.'
constexpr int System = 4;     // not a regular file, folder or link: device, socket, pipe
constexpr int Directory = 16; // a folder, or a link to one
constexpr int Archive = 32;   // a regular file
constexpr int Alias = 1024;   // a symbolic link
} // namespace Attr

// The attribute value of the path. A trailing '/' is ignored, so "dir/" reads
// the entry itself even when it is a link. Throws AppError 70, 76 or 75 when the
// path cannot be examined.
int FileAttributes(const QString& path);

// The attribute value of an entry already read with lstat: `name` is its last
// path component, `targetIsFolder` tells whether a link leads to a folder.
int AttributesFromStat(const QString& name, const struct stat& linkStat, bool targetIsFolder);

// True when the path (followed when it is a link) exists and is not a folder.
bool ExistsAsNonFolder(const QString& path);

// True when the path is the file-system root ("/", "//", ...).
bool IsRootFolder(const QString& path);

} // namespace Platform

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The subfolders of one folder, as the folder walk needs them: each name with
// its attribute value, in the order a Windows directory lists them.
namespace Platform {

struct SubFolder {
    QString name;   // the name only, decoded from the file system
    int attributes; // see FileAttributes.h; links to folders carry Alias | Directory
};

// Called now and then during a long listing or sort, so the caller can serve
// the window's events; it may be empty.
using Serve = std::function<void()>;

// The folders and links to folders directly inside `folder` (a trailing '/' is
// fine), without "." and "..", sorted by SortLikeDirectoryListing. Throws
// AppError 70 when the folder may not be read, 76 when it is missing or not a
// folder, 75 for any other failure.
QList<SubFolder> ListSubFolders(const QString& folder, const Serve& serve = {});

// The entries directly inside `folder` that are not folders and whose names do
// not decode from the file system (bytes that are not UTF-8): each name as
// decoded, with U+FFFD in place of what does not decode. Such a name cannot be
// used to open the file again, so other listings pass over it. An empty list
// when the folder cannot be read.
QStringList ListUndecodableFileNames(const QString& folder);

// The names of every entry directly inside `folder`, files, folders and links
// alike, without "." and ".." and without the names that do not decode (see
// above), sorted by SortLikeDirectoryListing. Nothing is opened or followed:
// what stands at a name is for the caller to judge when it opens it. An empty
// list when the folder cannot be read.
QStringList ListEntryNames(const QString& folder);

// Names sorted as an NTFS directory lists them: compared upper-cased, code unit
// by code unit ("01 b", "01a", "01_a", "a", "Z", "[x]", "^c", "_a"); names that
// differ only in case keep a fixed order so every run lists alike. A long list
// is sorted in short steps with `serve` called between them.
void SortLikeDirectoryListing(QStringList& names, const Serve& serve = {});
bool ListsBefore(const QString& a, const QString& b);

// True when the folder (a trailing '/' is fine) is a trash folder of the
// desktop's trash, a system folder the folder walk skips with all below it:
// - the user's home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash when the
//   variable is unset, empty or relative), recognised as the same folder
//   whatever path leads to it;
// - ".Trash-<user number>" (any user's) and ".Trash" (the shared one, holding a
//   folder per user) directly at the top of a volume: the root, or a folder
//   whose parent lies on another device (a mount point).
// The same names elsewhere are ordinary folders. The folder need not exist for
// a name at a volume's top to count.
bool IsTrashFolder(const QString& folder);

} // namespace Platform

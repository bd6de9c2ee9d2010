#pragma once

#include "system/FolderListing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class EventPump;
class QWidget;

// The `AddFolder` module: the folder browser, the breadth-first folder walk and
// the file search that the folder scan, the drop intake and the sample files use.
namespace AddFolder {

// Paths and names of this length or more are not walked (the classic MAX_PATH).
constexpr int MaxPathLength = 260;

// A folder or file that a walk left out although it may hold or be a wanted
// file, and why: the walk goes on without it. The window's walk passes no list
// and leaves these out silently; the conversion without a window names them.
struct LeftOut {
    QString path;
    QString reason;
};
using LeftOutList = QList<LeftOut>;

// Which folder names a walk takes. The window's walk leaves out a name with
// an unsafe character (NameHasUnsafeChars); the conversion without a window
// takes every name the file system holds that decodes, control characters
// and "?" included: they are the user's folders, and their names are escaped
// wherever they are printed.
enum class FolderNames { WindowRule, EveryDecodableName };

// The reasons, as the list says them.
QString PathTooLong(); // a path of MaxPathLength characters or more
QString NameNotUtf8(); // a name that does not decode
QString UnsafeName();  // a control character or "?" in the name
QString FolderUnreadable();

// The folder dialog, titled with the prompt and started at initialFolder. The
// picked folder without a trailing '/' (the root stays "/"), or "" on cancel.
QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& initialFolder);

// Appends to `folders` (each entry ends with '/') every subfolder below its
// entries, breadth first: all children in listing order, then all grandchildren
// and so on. Links are not walked, nor system-hidden folders, nor trash folders
// (Platform::IsTrashFolder), nor names that `names` leaves out. A folder whose listing is
// refused (70) or that is gone (76) is removed without a message; any other listing failure only
// ends that folder's listing. recursive = false adds only the direct subfolders. Unexpected
// failures are reported in the "Application Error" box and the walk goes on.
// With `leftOut`, each folder left out for its path's length, its name or a
// refused listing is added there; what the walk returns stays the same.
void GetSubDirectories2016(QStringList& folders, bool recursive, QWidget* owner = nullptr,
                           LeftOutList* leftOut = nullptr,
                           FolderNames names = FolderNames::WindowRule);

// The walk with another subfolder listing in place of the file system's, so a
// listing failure can be staged.
using SubFolderLister = std::function<QList<Platform::SubFolder>(const QString& folder)>;
void WalkSubDirectories(QStringList& folders, bool recursive, const SubFolderLister& lister,
                        QWidget* owner = nullptr, LeftOutList* leftOut = nullptr,
                        FolderNames names = FolderNames::WindowRule);

// The admission test of a folder: the root, or any attribute value other than
// 22 (hidden + system + directory) and 1046 (the same plus alias).
bool IsAdmittedFolder(int attributes, bool isRoot);

// Told how many names of one folder matched so far while that folder is
// listed, every ListingStep matches: a folder of many thousand files takes a
// while before its first file is handed on.
using ListingCount = std::function<void(int matchedSoFar)>;
constexpr int ListingStep = 100;

// The names (no folder) of the existing files in `folder` that match the
// wildcard pattern, case-insensitively, hidden and system files included,
// folders left out, sorted as a directory lists them. The result is 1-based:
// element 0 is always an empty placeholder, names follow at 1..n, so a folder
// without a match gives {""}. "*.*" matches every name, with or without a dot.
// With `events`, pending window events run as the listing goes, so a folder of
// many thousand files does not stop the window. With `leftOut`, a matching
// name that does not decode (so cannot be opened by it) is added there. With
// `listed`, the count of matching names is told as the listing goes.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern,
                              EventPump* events = nullptr, LeftOutList* leftOut = nullptr,
                              const ListingCount& listed = {});

// True when the path names something that exists and is not a folder. Never throws.
bool IsExistingFile(const QString& path);

// True when the name holds a control character (below 32 or 127..159), a "?" or a
// character that could not be decoded from the file system (U+FFFD).
bool NameHasUnsafeChars(const QString& name);

} // namespace AddFolder

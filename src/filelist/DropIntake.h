#pragma once

#include "filelist/FolderScanFiles.h"

#include <QStringList>

class QMimeData;
class QTreeWidget;
class QWidget;

// Files and folders dragged onto the file list `ListView1`.
namespace DropIntake {

// The local paths the data carries, in the order the drag source gave them.
QStringList DroppedPaths(const QMimeData* data);

// While something is dragged over the list: true when a drop is welcome, that
// is when the data carries local files or folders.
bool ListView1_OLEDragOver(const QMimeData* data);

// The drop: each dropped folder is walked and every file in and below it, of
// any type, is appended (names beginning with "~" and regular hidden files
// left out); each dropped file is appended as given. A path that cannot be
// examined, for instance one that vanished, is skipped. Nothing is stored and
// nothing is shown.
void ListView1_OLEDragDrop(const QMimeData* data, QTreeWidget* list, QWidget* owner = nullptr);

// What a drop of these paths does, in their order; the command line hands its
// paths here.
void TakePaths(const QStringList& paths, QTreeWidget* list, QWidget* owner = nullptr);

// The walk of a drop without a list: each path in order, a file handed on as
// given, a folder walked with the files in and below it that match
// `folderPattern` ("*" for a drop) handed on. `take` answering false stops it.
// With `leftOut`, what the folder walks left out is added there, with why.
// With `listed`, the count of matching names of the folder being listed is
// told as it is listed, before its files are handed on. `names` says which
// subfolders the walks take (AddFolder::FolderNames).
void ForEachPath(const QStringList& paths, const QString& folderPattern, QWidget* owner,
                 const FolderScan::FileTaker& take, AddFolder::LeftOutList* leftOut = nullptr,
                 const AddFolder::ListingCount& listed = {},
                 AddFolder::FolderNames names = AddFolder::FolderNames::WindowRule);

// The paths that ForEachPath hands on, in order.
QStringList PathsOf(const QStringList& paths, const QString& folderPattern,
                    QWidget* owner = nullptr);

} // namespace DropIntake

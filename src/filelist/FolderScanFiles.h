#pragma once

#include "filelist/AddFolder.h"

#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QWidget;

// The files of walked folders; shared by the folder scan button, the drop
// intake and the conversion without a window.
namespace FolderScan {

// Takes one file path; false stops the listing.
using FileTaker = std::function<bool(const QString& path)>;

// For each folder of the walked collection (each ending with '/'), in order:
// the files matching the pattern, in listing order, except names beginning with
// "~" and regular hidden files (attribute value exactly 34), each path
// normalised and handed to `take`. Pending events run once per folder, and
// every ~10 ms while a folder is listed and its files are handed on. With
// `leftOut`, matching names that cannot be opened (not UTF-8) are added there.
// With `listed`, each folder's count of matching names is told while it is
// listed, before its files are handed on (AddFolder::ListFilesInFolder).
void ForEachFileOfFolders(const QStringList& folders, const QString& pattern, const FileTaker& take,
                          AddFolder::LeftOutList* leftOut = nullptr,
                          const AddFolder::ListingCount& listed = {});

// The same files appended to the list without a duplicate test. Stops if the
// list goes away.
void AppendFilesOfFolders(QTreeWidget* list, const QStringList& folders, const QString& pattern);

// Walks `folder` and everything below it and hands on the matching files.
// With `leftOut`, what the walk left out is added there, with why; `listed`
// as for ForEachFileOfFolders.
// `names` says which subfolders the walk takes (AddFolder::FolderNames).
void ForEachFileOfTree(const QString& folder, const QString& pattern, QWidget* owner,
                       const FileTaker& take, AddFolder::LeftOutList* leftOut = nullptr,
                       const AddFolder::ListingCount& listed = {},
                       AddFolder::FolderNames names = AddFolder::FolderNames::WindowRule);

// Walks `folder` and everything below it and appends the matching files.
void AppendFilesOfTree(QTreeWidget* list, const QString& folder, const QString& pattern,
                       QWidget* owner);

} // namespace FolderScan

#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;
class QWidget;

// Appends the files of walked folders to the file list; shared by the folder
// scan button and the drop intake.
namespace FolderScan {

// For each folder of the walked collection (each ending with '/'), in order:
// the files matching the pattern, in listing order, except names beginning with
// "~" and regular hidden files (attribute value exactly 34), each path
// normalised and appended without a duplicate test. Stops if the list goes away.
void AppendFilesOfFolders(QTreeWidget* list, const QStringList& folders, const QString& pattern);

// Walks `folder` and everything below it and appends the matching files.
void AppendFilesOfTree(QTreeWidget* list, const QString& folder, const QString& pattern,
                       QWidget* owner);

} // namespace FolderScan

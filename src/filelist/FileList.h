#pragma once

#include <QString>

class QTreeWidget;

// The file list is the list control `ListView1` itself: one item per input
// path, in order, duplicates allowed, addressed by 1-based position.
namespace FileList {

// Appends a new last item with the path as its text: no duplicate test, the text
// unchanged, the item not selected.
void AddPath(QTreeWidget* list, const QString& path);

// True when an item's text equals the path exactly (case-sensitive, no trimming).
bool ListContainsPath(const QTreeWidget* list, const QString& path);

// Removes the selected item; nothing when no item is selected. Afterwards no
// item is selected or current.
void RemoveSelectedItem(QTreeWidget* list);

int itemCount(const QTreeWidget* list);

// The text of the item at a 1-based position. Throws AppError 9 (subscript out
// of range) when there is no such item.
QString itemText(const QTreeWidget* list, int position);

// Writes the text of the item at a 1-based position; throws like itemText.
void setItemText(QTreeWidget* list, int position, const QString& text);

} // namespace FileList

/*
 * Treats the list control's top-level items as the file list: each item's column-0 text is one
 * path. Paths are read and written by 1-based position through itemAt, which throws for any
 * position outside 1..count.
 */
#include "filelist/FileList.h"

#include "system/AppError.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

namespace FileList {

namespace {

QTreeWidgetItem* itemAt(const QTreeWidget* list, int position) {
    // Example: with 3 items, position 3 maps to row 2, while positions 0 and 4 throw subscript out
    // of range.
    if (position < 1 || position > list->topLevelItemCount()) {
        throw AppError(ErrNo::SubscriptOutOfRange);
    }
    return list->topLevelItem(position - 1);
}

} // namespace

void AddPath(QTreeWidget* list, const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{path});
    // Only selectable and enabled, so the path cannot be edited in place, checked or dragged.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    list->addTopLevelItem(item);
}

bool ListContainsPath(const QTreeWidget* list, const QString& path) {
    const int count = list->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        if (list->topLevelItem(i)->text(0) == path) {
            return true;
        }
    }
    return false;
}

void RemoveSelectedItem(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // Only the first selected item is removed. Deleting a QTreeWidgetItem also takes it out of its
    // tree.
    delete selected.first();
    // Qt moves the selection on to a neighbour of the removed row; after a
    // removal nothing is selected, so a second Delete removes nothing.
    list->selectionModel()->clear();
}

int itemCount(const QTreeWidget* list) {
    return list->topLevelItemCount();
}

QString itemText(const QTreeWidget* list, int position) {
    return itemAt(list, position)->text(0);
}

void setItemText(QTreeWidget* list, int position, const QString& text) {
    itemAt(list, position)->setText(0, text);
}

} // namespace FileList

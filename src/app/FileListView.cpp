#include "app/FileListView.h"

#include "app/Twips.h"
#include "common/PointerShape.h"
#include "filelist/FileList.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>

FileListView::FileListView(WindowPointer& window, QString dragIconPath, QWidget* parent)
    : QTreeWidget(parent), window_(window), dragIconPath_(std::move(dragIconPath)) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The column keeps the width it is given; widening it past the list's edge
    // makes the list scroll sideways, which is how long paths are read.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);

    // Items never leave by Qt's own drag; outside data may be dropped in.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    // Pointer moves arrive with no button held, too: they restore the window's arrow.
    viewport()->setMouseTracking(true);
    const QList<QWidget*> otherParts = {header()->viewport(), horizontalScrollBar(),
                                        verticalScrollBar()};
    for (QWidget* part : otherParts) {
        part->setMouseTracking(true);
        part->installEventFilter(this);
    }
}

int FileListView::addColumn(const QString& text) {
    // The tree starts with one unnamed column; the first column added names it.
    ++columnsAdded_;
    if (columnCount() < columnsAdded_) {
        setColumnCount(columnsAdded_);
    }
    headerItem()->setText(columnsAdded_ - 1, text);
    return columnsAdded_;
}

void FileListView::setColumnWidthTwips(int column, int width) {
    setColumnWidth(column - 1, twips(width));
}

void FileListView::setDropHandlers(DragOverHandler over, DropHandler drop) {
    dragOver_ = std::move(over);
    drop_ = std::move(drop);
}

QTreeWidgetItem* FileListView::draggedItem() const {
    return draggedItem_.isValid() ? itemFromIndex(draggedItem_) : nullptr;
}

int FileListView::positionOf(const QTreeWidgetItem* item) const {
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1;
}

void FileListView::ListView1_MouseDown() {
    listMouseDown_ = true;
}

void FileListView::ListView1_ItemClick() {
    // The picture first, then the mode, then the item: a picture that cannot be
    // read must not keep the click from taking the item.
    const QPixmap picture(dragIconPath_);
    setCursor(picture.isNull() ? QCursor(Qt::DragMoveCursor) : QCursor(picture));
    setDragEnabled(false);
    const QList<QTreeWidgetItem*> selected = selectedItems();
    draggedItem_ = selected.isEmpty() ? QPersistentModelIndex()
                                      : QPersistentModelIndex(indexFromItem(selected.first()));
}

void FileListView::restoreWindowArrow() {
    if (!window_.isBusy()) {
        window_.setMousePointer(PointerShape::Arrow);
    }
}

void FileListView::ListView1_MouseMove(int x, int y) {
    restoreWindowArrow();
    if (!listMouseDown_) {
        return;
    }
    QTreeWidgetItem* hit = shownItemAt(x, y);
    QTreeWidgetItem* dragged = draggedItem();
    if (!hit || !dragged || hit->text(0) == dragged->text(0)) {
        return;
    }
    // Texts change places; the rows in between keep theirs.
    const QString moving = dragged->text(0);
    const int hitPosition = positionOf(hit);
    FileList::setItemText(this, positionOf(dragged), hit->text(0));
    FileList::setItemText(this, hitPosition, moving);
    QTreeWidgetItem* carrier = topLevelItem(hitPosition - 1);
    selectWithoutScrolling(carrier);
    draggedItem_ = QPersistentModelIndex(indexFromItem(carrier));
    autoScrollAround(hitPosition);
}

QTreeWidgetItem* FileListView::shownItemAt(int x, int y) const {
    // Outside the shown area Qt would still name the row that lies there.
    if (!viewport()->rect().contains(x, y)) {
        return nullptr;
    }
    return itemAt(x, y);
}

void FileListView::selectWithoutScrolling(QTreeWidgetItem* item) {
    // Only the screen rows of the pointer decide whether the list scrolls.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    setCurrentItem(item);
    setAutoScroll(scrolls);
}

void FileListView::autoScrollAround(int hitPosition) {
    // Where the pointer stands on the screen, not in the list, decides.
    const int screenY = QCursor::pos().y();
    if (screenY < ScrollUpBelowScreenY && hitPosition >= 2) {
        scrollToItem(topLevelItem(hitPosition - 2));
    } else if (screenY > ScrollDownAboveScreenY && hitPosition + 1 <= topLevelItemCount()) {
        scrollToItem(topLevelItem(hitPosition));
    }
}

void FileListView::ListView1_MouseUp() {
    listMouseDown_ = false;
    setCursor(Qt::ArrowCursor);
}

void FileListView::removeSelectedUnlessBusy() {
    if (!window_.isBusy() && FileList::itemCount(this) >= 1) {
        FileList::RemoveSelectedItem(this);
    }
}

void FileListView::ListView1_KeyDown(int keyCode) {
    if (keyCode == Qt::Key_Delete) {
        removeSelectedUnlessBusy();
    }
}

void FileListView::ListView1_DblClick() {
    removeSelectedUnlessBusy();
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    ListView1_MouseDown();
    // Qt selects the pressed item; a left press on an item is the item click.
    QTreeWidget::mousePressEvent(event);
    pressedOnItem_ = itemAt(event->position().toPoint()) != nullptr;
    if (event->button() == Qt::LeftButton && pressedOnItem_) {
        ListView1_ItemClick();
    }
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        endDragWithoutRelease();
    }
    const QPoint pos = event->position().toPoint();
    ListView1_MouseMove(pos.x(), pos.y());
    // With a button held, Qt's own move handling would drag-select rows and
    // fight the reorder; without one it only tracks hovering.
    if (event->buttons() == Qt::NoButton) {
        QTreeWidget::mouseMoveEvent(event);
    }
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    ListView1_MouseUp();
    if (pressedOnItem_) {
        QTreeWidget::mouseReleaseEvent(event);
        // A press on the item that was already selected leaves Qt's selecting
        // to the release, which would take the row under the pointer; the
        // highlight stays with the dragged item.
        QTreeWidgetItem* dragged = draggedItem();
        if (dragged && !dragged->isSelected()) {
            selectWithoutScrolling(dragged);
        }
        return;
    }
    // After a press beside the items Qt would select the item under the
    // release; a release selects nothing here.
    setState(QAbstractItemView::NoState);
    event->accept();
}

// The release went elsewhere: a box that opened during the press took it, or
// the window lost the pointer. The drag ends as a release would end it.
void FileListView::endDragWithoutRelease() {
    if (!listMouseDown_) {
        return;
    }
    ListView1_MouseUp();
    setState(QAbstractItemView::NoState);
}

void FileListView::focusOutEvent(QFocusEvent* event) {
    endDragWithoutRelease();
    QTreeWidget::focusOutEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Removes the selected item wherever the double-click lands, so Qt's own
    // handling (expanding, editing, activating) is not wanted here.
    event->accept();
    ListView1_DblClick();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    ListView1_KeyDown(event->key());
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        restoreWindowArrow();
    }
    return QTreeWidget::eventFilter(watched, event);
}

template <typename DragEvent> void FileListView::offerDrag(DragEvent* event) {
    if (dragOver_ && dragOver_(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    offerDrag(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    offerDrag(event);
}

void FileListView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    if (drop_) {
        drop_(event->mimeData());
    }
}

// Data dragged over the header or a scroll bar reaches the list itself, which
// as a scroll area would ignore it: it is offered and dropped as on the items.
// Over the items the viewport has answered already, and what it refused stays
// refused.
bool FileListView::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QTreeWidget::event(event);
    }
    auto* drag = static_cast<QDropEvent*>(event);
    if (viewport()->geometry().contains(drag->position().toPoint())) {
        return QTreeWidget::event(event);
    }
    if (type == QEvent::Drop) {
        dropEvent(drag);
    } else {
        offerDrag(static_cast<QDragMoveEvent*>(drag));
    }
    return true;
}

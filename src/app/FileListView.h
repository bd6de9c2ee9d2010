#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>

#include <functional>

class QMimeData;
class WindowPointer;

// `ListView1`: the file list shown as a one-column report. Besides holding the
// items (FileList), it owns the editing gestures: reorder by dragging an item
// over its neighbours, Delete key and double-click to remove the selected item.
// Mouse and key events of the list arrive in the handlers below; their names
// are the ones the error reports and the rest of the program use.
//
// The window creates it once, then sets the header and the hint:
//     auto* list = new FileListView(*this, ProgramFolder::path() + "/drag.ico", this);
//     list->addColumn("FLAC File(s)");
//     list->setColumnWidthTwips(1, 7000);
//     list->setToolTip(...);
//     list->setDropHandlers(over, drop);
class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    using DragOverHandler = std::function<bool(const QMimeData*)>;
    using DropHandler = std::function<void(const QMimeData*)>;

    // `window` is read for the busy pointer and set to the arrow on pointer
    // moves; `dragIconPath` is the picture shown while an item is dragged.
    FileListView(WindowPointer& window, QString dragIconPath, QWidget* parent = nullptr);

    // Adds a header column with the text; returns its 1-based number.
    int addColumn(const QString& text);
    // Width of a 1-based column, in twips. The column can still be resized by
    // hand, past the list's edge: the list then scrolls sideways.
    void setColumnWidthTwips(int column, int width);

    // Drops: `over` decides whether dragged data is welcome (asked on enter and
    // on every move); `drop` takes the data that was dropped. The header and the
    // scroll bars are part of the list: data dragged over them is offered and
    // dropped the same way.
    void setDropHandlers(DragOverHandler over, DropHandler drop);

    // The handlers of the list's own events.
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(int x, int y);
    void ListView1_MouseUp();
    void ListView1_KeyDown(int keyCode);
    void ListView1_DblClick();

    // Reorder-drag state: a button is held down over the list; the item whose
    // text travels with the pointer (null when none, or once it left the list).
    // The drag ends at the release, and also when the release went elsewhere (a
    // box that opened took it): on a move with no button held, or when the list
    // loses the focus.
    bool listMouseDown() const { return listMouseDown_; }
    QTreeWidgetItem* draggedItem() const;

    // Pointer scroll thresholds: screen rows (absolute, not list rows) above
    // and below which a reorder drag scrolls the next item into view.
    static constexpr int ScrollUpBelowScreenY = 305;
    static constexpr int ScrollDownAboveScreenY = 364;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endDragWithoutRelease();
    void restoreWindowArrow();
    void removeSelectedUnlessBusy();
    void autoScrollAround(int hitPosition);
    QTreeWidgetItem* shownItemAt(int x, int y) const;
    void selectWithoutScrolling(QTreeWidgetItem* item);
    int positionOf(const QTreeWidgetItem* item) const;
    template <typename DragEvent> void offerDrag(DragEvent* event);

    WindowPointer& window_;
    QString dragIconPath_;
    bool listMouseDown_ = false;
    bool pressedOnItem_ = false;
    // Persistent, so an item removed from the list leaves it invalid, never dangling.
    QPersistentModelIndex draggedItem_;
    int columnsAdded_ = 0;
    DragOverHandler dragOver_;
    DropHandler drop_;
};

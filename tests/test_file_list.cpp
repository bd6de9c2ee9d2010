// The file list and its editing gestures, driven by real mouse and key events
// on a shown list: removal, clearing, reorder by dragging, pointers, drops.
#include "app/FileListView.h"
#include "common/PointerShape.h"
#include "filelist/ClearList.h"
#include "filelist/FileList.h"
#include "support/TestEnvironment.h"
#include "system/AppError.h"

#include <QtTest>

#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>

namespace {

// The window's pointer as the list sees it.
class FakeWindowPointer : public WindowPointer {
public:
    // The window's pointer shape, starting as the arrow; the tests set it to busy or hand and read
    // it back.
    int shape = PointerShape::Arrow;
    int mousePointer() const override { return shape; }
    void setMousePointer(int value) override { shape = value; }
};

// A shown list with the given item texts, placed at a known spot on the screen.
struct ShownList {
    // The window is passed to the view, which is why `window` is declared before `view`: members
    // are built in declaration order, so swapping them would hand the view an unbuilt window.
    explicit ShownList(const QStringList& texts, const QString& dragIcon = QString())
        : view(window, dragIcon) {
        view.addColumn("FLAC File(s)");
        // The width is given in twips; columnResizesAndScrollsSideways checks it becomes 7000 / 15
        // pixels.
        view.setColumnWidthTwips(1, 7000);
        for (const QString& text : texts) {
            FileList::AddPath(&view, text);
        }
        // The fixed 520 by 169 size means thirty items overflow the list while three do not, which
        // several gesture tests rely on.
        view.setGeometry(0, 0, 520, 169);
        view.show();
    }

    // Waits until the window system has shown the list, so item rectangles and hit tests are real.
    bool exposed() { return QTest::qWaitForWindowExposed(&view); }

    QWidget* surface() { return view.viewport(); }
    // Rows count from 0 here, unlike FileList positions, which start at 1; the point is in
    // viewport coordinates, where the mouse events are sent.
    QPoint centreOfRow(int row) { return view.visualItemRect(view.topLevelItem(row)).center(); }
    // 3 pixels above the viewport's bottom, which is empty space only while the items don't fill
    // the list, as with three items.
    QPoint belowTheItems() { return QPoint(20, surface()->height() - 3); }

    QStringList texts() const {
        QStringList all;
        for (int position = 1; position <= FileList::itemCount(&view); ++position) {
            all << FileList::itemText(&view, position);
        }
        return all;
    }

    // The row of the one selected item, -1 when none is selected.
    int selectedRow() const {
        // The one selected item's row, or -1 when nothing is selected.
        const QList<QTreeWidgetItem*> selected = view.selectedItems();
        return selected.isEmpty() ? -1 : view.indexOfTopLevelItem(selected.first());
    }

    // A row number of the gesture tables, or BelowTheList: 60 pixels below the
    // list's lower edge, outside the window.
    static constexpr int BelowTheList = -2;
    // Gesture tables use BelowTheList for a point under the list's lower edge, where no row is
    // hit; any other value is a row whose centre is used.
    QPoint pointOf(int row) {
        if (row == BelowTheList) {
            return QPoint(40, surface()->height() + 60);
        }
        return centreOfRow(row);
    }

    // The first row that the list shows only in part (or not at all); -1 when
    // every row is shown.
    int lowestPartlyShownRow() {
        for (int row = 0; row < view.topLevelItemCount(); ++row) {
            if (!rowWhollyShown(row)) {
                return row;
            }
        }
        return -1;
    }

    // True only when the viewport contains the row's entire rectangle; a row cut by an edge counts
    // as not shown.
    bool rowWhollyShown(int row) {
        return surface()->rect().contains(view.visualItemRect(view.topLevelItem(row)));
    }

    FakeWindowPointer window;
    FileListView view;
};

// Shared three-item list used by most of the tables.
const QStringList ThreeFiles = {"/m/a.flac", "/m/b.flac", "/m/c.flac"};

// A pointer move as the window system sends it once the button is up.
void moveWithNoButton(QWidget* widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// Two-digit, zero-padded names, e.g. 3 gives "/m/03.flac", so thirty files run from "/m/01.flac"
// to "/m/30.flac" and stay distinct.
QStringList numberedFiles(int count) {
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        files << QString("/m/%1.flac").arg(i, 2, 10, QChar('0'));
    }
    return files;
}

} // namespace

class TestFileList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void addPathKeepsTextAndDuplicates();
    void listContainsPath_data();
    void listContainsPath();
    void positionsOutOfRangeFail();

    void keyDown_data();
    void keyDown();
    void arrowKeysStillMoveTheSelection();
    void doubleClick_data();
    void doubleClick();
    void clearList_data();
    void clearList();

    void reorderByDragging_data();
    void reorderByDragging();
    void dragEndsWithoutItsRelease_data();
    void dragEndsWithoutItsRelease();
    void removedDraggedItemIsForgotten_data();
    void removedDraggedItemIsForgotten();
    void dragOntoPartlyShownRowDoesNotScroll();
    void autoScrollByScreenPosition_data();
    void autoScrollByScreenPosition();

    void itemClickShowsDragPicture_data();
    void itemClickShowsDragPicture();
    void movingOverTheListRestoresWindowArrow_data();
    void movingOverTheListRestoresWindowArrow();

    void columnResizesAndScrollsSideways();
    void dropsGoToTheHandlers_data();
    void dropsGoToTheHandlers();
    void dropsOnEveryPartOfTheList_data();
    void dropsOnEveryPartOfTheList();

private:
    // Created in init and deleted in cleanup, so every test and data row starts with fresh
    // prompts.
    TestEnvironment* env_ = nullptr;
};

void TestFileList::init() {
    env_ = new TestEnvironment;
}

void TestFileList::cleanup() {
    delete env_;
    env_ = nullptr;
}

// AddPath keeps each text exactly as given, with spaces, doubled slashes and letter case, allows
// duplicates and selects nothing; position 2 is the second path added.
void TestFileList::addPathKeepsTextAndDuplicates() {
    QTreeWidget list;
    FileList::AddPath(&list, "C:/Music/a.flac");
    FileList::AddPath(&list, " /m//x.FLAC ");
    FileList::AddPath(&list, "C:/Music/a.flac");
    QCOMPARE(FileList::itemCount(&list), 3);
    QCOMPARE(FileList::itemText(&list, 2), QString(" /m//x.FLAC "));
    QCOMPARE(FileList::itemText(&list, 3), QString("C:/Music/a.flac"));
    QVERIFY(list.selectedItems().isEmpty());
}

// ListContainsPath is an exact, case-sensitive match, with no trimming or separator collapsing.
void TestFileList::listContainsPath_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("contained");
    QTest::newRow("empty list") << QStringList() << "/m/a.flac" << false;
    QTest::newRow("exact match") << ThreeFiles << "/m/b.flac" << true;
    QTest::newRow("last item") << ThreeFiles << "/m/c.flac" << true;
    QTest::newRow("letter case differs") << ThreeFiles << "/M/B.flac" << false;
    QTest::newRow("no trimming") << ThreeFiles << "/m/b.flac " << false;
    QTest::newRow("no normalising") << ThreeFiles << "/m//b.flac" << false;
    QTest::newRow("duplicates") << QStringList{"/x", "/x"} << "/x" << true;
}

void TestFileList::listContainsPath() {
    QFETCH(QStringList, items);
    QFETCH(QString, path);
    QFETCH(bool, contained);
    QTreeWidget list;
    for (const QString& item : items) {
        FileList::AddPath(&list, item);
    }
    QCOMPARE(FileList::ListContainsPath(&list, path), contained);
}

// Positions 0 and count + 1 both throw SubscriptOutOfRange; position 1 is the only valid one here,
// and setItemText at it works.
void TestFileList::positionsOutOfRangeFail() {
    QTreeWidget list;
    FileList::AddPath(&list, "/m/a.flac");
    for (int position : {0, 2}) {
        try {
            FileList::itemText(&list, position);
            QFAIL("no failure for a position outside the list");
        } catch (const AppError& e) {
            QCOMPARE(e.number(), ErrNo::SubscriptOutOfRange);
        }
    }
    FileList::setItemText(&list, 1, "/m/z.flac");
    QCOMPARE(FileList::itemText(&list, 1), QString("/m/z.flac"));
}

// `selectedRow` is selected before the keys, `presses` is how many times the key is clicked, and
// `left` and `selectedAfter` are what must remain.
void TestFileList::keyDown_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selectedRow"); // -1: none
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selectedAfter"); // -1: none

    const QStringList firstAndThird = {"/m/a.flac", "/m/c.flac"};
    // Delete removes only the selected item and leaves nothing selected; the Shift and keypad rows
    // show modifiers don't stop it.
    QTest::newRow("delete removes the selected")
        << ThreeFiles << 1 << int(Qt::Key_Delete) << 0 << false << 1 << firstAndThird << -1;
    QTest::newRow("delete with shift")
        << ThreeFiles << 1 << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << false << 1
        << firstAndThird << -1;
    QTest::newRow("delete on the keypad")
        << ThreeFiles << 1 << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << false << 1
        << firstAndThird << -1;
    QTest::newRow("delete removes the last")
        << ThreeFiles << 2 << int(Qt::Key_Delete) << 0 << false << 1 << ThreeFiles.mid(0, 2) << -1;
    // Three presses remove one item: after the first, nothing is selected, so the rest do nothing.
    QTest::newRow("delete pressed three times removes one")
        << ThreeFiles << 0 << int(Qt::Key_Delete) << 0 << false << 3 << ThreeFiles.mid(1) << -1;
    // Backspace, letters, a busy pointer, no selection or an empty list all leave the items and
    // the selection unchanged.
    QTest::newRow("backspace") << ThreeFiles << 1 << int(Qt::Key_Backspace) << 0 << false << 1
                               << ThreeFiles << 1;
    QTest::newRow("a letter") << ThreeFiles << 1 << int(Qt::Key_A) << 0 << false << 1 << ThreeFiles
                              << 1;
    QTest::newRow("busy") << ThreeFiles << 1 << int(Qt::Key_Delete) << 0 << true << 1 << ThreeFiles
                          << 1;
    QTest::newRow("nothing selected")
        << ThreeFiles << -1 << int(Qt::Key_Delete) << 0 << false << 1 << ThreeFiles << -1;
    QTest::newRow("empty list") << QStringList() << -1 << int(Qt::Key_Delete) << 0 << false << 1
                                << QStringList() << -1;
}

void TestFileList::keyDown() {
    QFETCH(QStringList, items);
    QFETCH(int, selectedRow);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, busy);
    QFETCH(int, presses);
    QFETCH(QStringList, left);
    QFETCH(int, selectedAfter);
    ShownList list(items);
    QVERIFY(list.exposed());
    if (selectedRow >= 0) {
        // setCurrentItem also selects the item, which is what Delete acts on.
        list.view.setCurrentItem(list.view.topLevelItem(selectedRow));
    }
    // The busy pointer is what blocks the delete in the "busy" row.
    list.window.shape = busy ? PointerShape::Busy : PointerShape::Arrow;
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(&list.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QCOMPARE(list.texts(), left);
    QCOMPARE(list.selectedRow(), selectedAfter);
}

// Key handling for Delete must not swallow the arrows: two Downs from row 0 reach row 2, one Up
// returns to row 1, and Delete then removes b.
void TestFileList::arrowKeysStillMoveTheSelection() {
    ShownList list(ThreeFiles);
    QVERIFY(list.exposed());
    list.view.setCurrentItem(list.view.topLevelItem(0));
    QTest::keyClick(&list.view, Qt::Key_Down);
    QTest::keyClick(&list.view, Qt::Key_Down);
    QCOMPARE(list.view.selectedItems(), QList<QTreeWidgetItem*>{list.view.topLevelItem(2)});
    QTest::keyClick(&list.view, Qt::Key_Up);
    QTest::keyClick(&list.view, Qt::Key_Delete);
    QCOMPARE(list.texts(), (QStringList{"/m/a.flac", "/m/c.flac"}));
}

// `onEmptyArea` double-clicks below the items instead of on the selected row; `times` repeats the
// double-click.
void TestFileList::doubleClick_data() {
    QTest::addColumn<int>("selectedRow");
    QTest::addColumn<bool>("onEmptyArea");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("times");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selectedAfter"); // -1: none
    // A double-click on an item, or below the items, removes the selected item; a second one
    // removes nothing more, since nothing is selected then, and a busy pointer blocks it.
    QTest::newRow("on the item") << 1 << false << false << 1
                                 << QStringList{"/m/a.flac", "/m/c.flac"} << -1;
    QTest::newRow("below the items removes the selected")
        << 0 << true << false << 1 << QStringList{"/m/b.flac", "/m/c.flac"} << -1;
    QTest::newRow("below the items twice removes one")
        << 0 << true << false << 2 << QStringList{"/m/b.flac", "/m/c.flac"} << -1;
    QTest::newRow("nothing selected") << -1 << true << false << 1 << ThreeFiles << -1;
    QTest::newRow("busy") << 1 << false << true << 1 << ThreeFiles << 1;
}

void TestFileList::doubleClick() {
    QFETCH(int, selectedRow);
    QFETCH(bool, onEmptyArea);
    QFETCH(bool, busy);
    QFETCH(int, times);
    QFETCH(QStringList, left);
    QFETCH(int, selectedAfter);
    ShownList list(ThreeFiles);
    QVERIFY(list.exposed());
    if (selectedRow >= 0) {
        list.view.setCurrentItem(list.view.topLevelItem(selectedRow));
    }
    list.window.shape = busy ? PointerShape::Busy : PointerShape::Arrow;
    // The one row with no selection also clicks the empty area, so centreOfRow is never called
    // with -1.
    const QPoint at = onEmptyArea ? list.belowTheItems() : list.centreOfRow(selectedRow);
    for (int i = 0; i < times; ++i) {
        QTest::mouseDClick(list.surface(), Qt::LeftButton, {}, at);
        // The release after each double-click leaves the button up before the next round and
        // before the checks.
        QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(list.texts(), left);
    QCOMPARE(list.selectedRow(), selectedAfter);
}

void TestFileList::clearList_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("pointer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("arrow") << ThreeFiles << PointerShape::Arrow << QStringList();
    QTest::newRow("hand") << ThreeFiles << PointerShape::Hand << QStringList();
    QTest::newRow("busy") << ThreeFiles << PointerShape::Busy << ThreeFiles;
    QTest::newRow("empty") << QStringList() << PointerShape::Arrow << QStringList();
}

// Clear List empties the list unless the pointer is busy, and leaves the pointer shape as it found
// it, without prompts.
void TestFileList::clearList() {
    QFETCH(QStringList, items);
    QFETCH(int, pointer);
    QFETCH(QStringList, left);
    ShownList list(items);
    list.window.shape = pointer;
    // The handler gets the list and the window's pointer, which it reads to see whether the window
    // is busy.
    ClearList::PushButton4_Click(&list.view, list.window);
    QCOMPARE(list.texts(), left);
    QCOMPARE(list.window.shape, pointer);
    QVERIFY(env_->prompts.shown.isEmpty());
}

// A gesture: press at a row (-1: below the items), move over rows, release.
// `clickFirst` clicks a row beforehand (press and release), -1 for none.
void TestFileList::reorderByDragging_data() {
    // `clickFirst` is clicked before the gesture, `pressRow` is where the button goes down,
    // `moveRows` are the rows moved over, and `order` and `selectedRow` are checked after the
    // release.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("clickFirst");
    QTest::addColumn<int>("pressRow");
    QTest::addColumn<QList<int>>("moveRows");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("selectedRow");

    const QString a = "/m/a.flac", b = "/m/b.flac", c = "/m/c.flac";
    // The dragged item swaps with each row it enters: a goes 0 to 1, giving b, a, c, then 1 to 2,
    // giving b, c, a, and it ends selected at row 2.
    QTest::newRow("first down one item at a time")
        << ThreeFiles << -1 << 0 << QList<int>{1, 2} << false << QStringList{b, c, a} << 2;
    // Moving straight onto row 2 swaps rows 0 and 2 only, giving c, b, a; rows in between don't
    // shift.
    QTest::newRow("first straight onto third")
        << ThreeFiles << -1 << 0 << QList<int>{2} << false << QStringList{c, b, a} << 2;
    QTest::newRow("last up one item at a time")
        << ThreeFiles << -1 << 2 << QList<int>{1, 0} << false << QStringList{c, a, b} << 0;
    QTest::newRow("down and back")
        << ThreeFiles << -1 << 0 << QList<int>{1, 2, 1, 0} << false << ThreeFiles << 0;
    // Repeated moves inside the same row swap once.
    QTest::newRow("several moves within one item")
        << ThreeFiles << -1 << 0 << QList<int>{1, 1, 1} << false << QStringList{b, a, c} << 1;
    // A row whose text matches the dragged item's is not swapped, so the dragged item stays at row
    // 0.
    QTest::newRow("duplicate text is not swapped")
        << QStringList{a, a, b} << -1 << 0 << QList<int>{1} << false << QStringList{a, a, b} << 0;
    // Passing over the duplicate leaves the dragged item at row 0, so the move onto row 2 swaps
    // rows 0 and 2, giving b, a, a.
    QTest::newRow("over a duplicate onto the next")
        << QStringList{a, a, b} << -1 << 0 << QList<int>{1, 2} << false << QStringList{b, a, a}
        << 2;
    // A press below the items with no item clicked before carries nothing, so moves over rows
    // change nothing.
    QTest::newRow("no item clicked yet")
        << ThreeFiles << -1 << -1 << QList<int>{0, 1, 2} << false << ThreeFiles << -1;
    // An earlier click still names the dragged item, so a press below the items followed by a move
    // onto row 1 swaps a and b.
    QTest::newRow("earlier click still carries its item")
        << ThreeFiles << 0 << -1 << QList<int>{1} << false << QStringList{b, a, c} << 1;
    // Reordering does not check the busy pointer, unlike deleting and clearing.
    QTest::newRow("busy window still reorders")
        << ThreeFiles << -1 << 0 << QList<int>{2} << true << QStringList{c, b, a} << 2;
    // Pressing the item that is already selected: the release, over another
    // row, leaves the highlight on the dragged item.
    QTest::newRow("selected item released over a duplicate")
        << QStringList{a, a, b} << 0 << 0 << QList<int>{1} << false << QStringList{a, a, b} << 0;
    QTest::newRow("selected item dragged down")
        << ThreeFiles << 0 << 0 << QList<int>{1, 2} << false << QStringList{b, c, a} << 2;
    // Rows that are not shown are never hit, and nothing scrolls.
    const int below = ShownList::BelowTheList;
    const QStringList thirty = numberedFiles(30);
    QTest::newRow("moved below the list")
        << thirty << -1 << 2 << QList<int>{below} << false << thirty << 2;
    // Moves below the list hit no row, so thirty items stay in order, and the selection stays at
    // the pressed row.
    QTest::newRow("selected item moved below the list and released there")
        << thirty << 2 << 2 << QList<int>{below} << false << thirty << 2;
    QStringList firstDown = thirty;
    // Only the first two rows swap, giving the order expected after one row down and then a move
    // below the list.
    firstDown.move(0, 1);
    QTest::newRow("one row down, then below the list")
        << thirty << -1 << 0 << QList<int>{1, below} << false << firstDown << 1;
}

void TestFileList::reorderByDragging() {
    QFETCH(QStringList, items);
    QFETCH(int, clickFirst);
    QFETCH(int, pressRow);
    QFETCH(QList<int>, moveRows);
    QFETCH(bool, busy);
    QFETCH(QStringList, order);
    QFETCH(int, selectedRow);

    ShownList list(items);
    QVERIFY(list.exposed());
    list.window.shape = busy ? PointerShape::Busy : PointerShape::Arrow;
    if (clickFirst >= 0) {
        QTest::mouseClick(list.surface(), Qt::LeftButton, {}, list.centreOfRow(clickFirst));
    }
    const QPoint pressAt = pressRow >= 0 ? list.centreOfRow(pressRow) : list.belowTheItems();
    QTest::mousePress(list.surface(), Qt::LeftButton, {}, pressAt);
    // The view reports the button down from the press until the release.
    QVERIFY(list.view.listMouseDown());
    for (int row : moveRows) {
        QTest::mouseMove(list.surface(), list.pointOf(row));
    }
    // The release comes at the last move's point, so it lands on the same row the last swap did.
    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.pointOf(moveRows.last()));
    QVERIFY(!list.view.listMouseDown());

    QCOMPARE(list.texts(), order);
    QCOMPARE(list.selectedRow(), selectedRow);
    // The list sits high on the screen, where a drag never scrolls it down.
    QCOMPARE(list.view.verticalScrollBar()->value(), 0);
    if (selectedRow >= 0) {
        // The dragged item follows its text and stays after the release.
        QCOMPARE(list.view.draggedItem(), list.view.topLevelItem(selectedRow));
    }
}

// A press on an item, then its release goes elsewhere: a box that opened took
// it, or the list lost the focus. The drag ends there, and later moves with no
// button held never reorder; only a button still held does.
void TestFileList::dragEndsWithoutItsRelease_data() {
    // `meanwhile` is what happens between the press and the moves; `endedBeforeTheMoves` is
    // whether that alone ends the drag.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("buttonHeld"); // during the moves that follow
    QTest::addColumn<bool>("endedBeforeTheMoves");
    QTest::addColumn<QStringList>("order");
    const QStringList dragged = {"/m/b.flac", "/m/c.flac", "/m/a.flac"};
    QTest::newRow("nothing, moves with no button held")
        << "nothing" << false << false << ThreeFiles;
    QTest::newRow("a box opened and closed") << "box" << false << true << ThreeFiles;
    QTest::newRow("the list lost the focus") << "focus" << false << true << ThreeFiles;
    QTest::newRow("nothing, button still held") << "nothing" << true << false << dragged;
}

void TestFileList::dragEndsWithoutItsRelease() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, buttonHeld);
    QFETCH(bool, endedBeforeTheMoves);
    QFETCH(QStringList, order);
    // A readable icon is written first, so the press shows a bitmap pointer whose return to the
    // arrow proves the drag ended.
    const QString iconPath = env_->root() + "/drag.ico";
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(iconPath, "ICO"));
    ShownList list(ThreeFiles, iconPath);
    QVERIFY(list.exposed());
    // The list must be the active window, so the box opened later can take activation from it.
    list.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list.view));

    QTest::mousePress(list.surface(), Qt::LeftButton, {}, list.centreOfRow(0));
    QVERIFY(list.view.listMouseDown());
    QVERIFY(list.view.hasFocus());
    // The press switches the list to the bitmap drag pointer.
    QCOMPARE(list.view.cursor().shape(), Qt::BitmapCursor);
    if (meanwhile == "box") {
        // An application-modal box takes the input, so the list never sees the release.
        QMessageBox box(QMessageBox::NoIcon, "Tessarine", "Done.", QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        // The drag has ended once the box is active, before the box closes.
        QCOMPARE(list.view.listMouseDown(), !endedBeforeTheMoves);
        box.close();
    } else if (meanwhile == "focus") {
        // Losing focus alone ends the drag.
        list.view.clearFocus();
    }
    QCOMPARE(list.view.listMouseDown(), !endedBeforeTheMoves);
    if (endedBeforeTheMoves) {
        // An ended drag puts the arrow back at once.
        QCOMPARE(list.view.cursor().shape(), Qt::ArrowCursor);
    }

    // With the button still held the moves swap a down to row 2, giving b, c, a; without it,
    // nothing is reordered.
    for (int row : {1, 2}) {
        if (buttonHeld) {
            QTest::mouseMove(list.surface(), list.centreOfRow(row));
        } else {
            moveWithNoButton(list.surface(), list.centreOfRow(row));
        }
    }
    QCOMPARE(list.texts(), order);
    QCOMPARE(list.view.listMouseDown(), buttonHeld);
    QCOMPARE(list.view.cursor().shape(), buttonHeld ? Qt::BitmapCursor : Qt::ArrowCursor);
    // The button comes up (Qt Test's own record of held buttons goes with it).
    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.centreOfRow(2));
}

void TestFileList::removedDraggedItemIsForgotten_data() {
    QTest::addColumn<QString>("removal");
    QTest::newRow("by the Delete key") << "delete";
    QTest::newRow("by double-click") << "double-click";
    QTest::newRow("by Clear List, list filled again") << "clear";
}

// A click on row 1 makes it the dragged item; each way of removing it must clear draggedItem.
void TestFileList::removedDraggedItemIsForgotten() {
    QFETCH(QString, removal);
    ShownList list(ThreeFiles);
    QVERIFY(list.exposed());
    QTest::mouseClick(list.surface(), Qt::LeftButton, {}, list.centreOfRow(1));
    QCOMPARE(list.view.draggedItem(), list.view.topLevelItem(1));

    QStringList expected = {"/m/a.flac", "/m/c.flac"};
    if (removal == "clear") {
        // After clearing, three new items are added, so the later drag runs on a list with rows to
        // swap.
        ClearList::PushButton4_Click(&list.view, list.window);
        expected = numberedFiles(3);
        for (const QString& path : expected) {
            FileList::AddPath(&list.view, path);
        }
    } else if (removal == "double-click") {
        QTest::mouseDClick(list.surface(), Qt::LeftButton, {}, list.centreOfRow(1));
        QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.centreOfRow(1));
    } else {
        QTest::keyClick(&list.view, Qt::Key_Delete);
    }
    // No dangling pointer: the view forgets the item as it goes.
    QVERIFY(list.view.draggedItem() == nullptr);

    // A drag that starts below the items, with no new item click, moves nothing.
    QTest::mousePress(list.surface(), Qt::LeftButton, {}, list.belowTheItems());
    QTest::mouseMove(list.surface(), list.centreOfRow(0));
    QTest::mouseMove(list.surface(), list.centreOfRow(1));
    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.centreOfRow(1));
    QCOMPARE(list.texts(), expected);
}

// Making the hit row current must not scroll it into view: high on the screen
// a drag onto the lowest, partly shown row leaves the list where it was.
void TestFileList::dragOntoPartlyShownRowDoesNotScroll() {
    const QStringList thirty = numberedFiles(30);
    ShownList list(thirty);
    QVERIFY(list.exposed());
    // Thirty items overflow the list, so some row is cut by the lower edge.
    const int partly = list.lowestPartlyShownRow();
    // Above 0, so a row exists above it to press.
    QVERIFY(partly > 0);
    const QRect partlyRect = list.view.visualItemRect(list.view.topLevelItem(partly));
    // Its top is inside the viewport, so a point there hits the row.
    QVERIFY(partlyRect.top() < list.surface()->height());

    QTest::mousePress(list.surface(), Qt::LeftButton, {}, list.centreOfRow(partly - 1));
    // 2 pixels below the row's top and 40 in, inside the visible part of the row.
    QTest::mouseMove(list.surface(), partlyRect.topLeft() + QPoint(40, 2));
    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, partlyRect.topLeft() + QPoint(40, 2));

    QStringList swapped = thirty;
    // The expected result is one swap between the pressed row and the partly shown row.
    swapped.swapItemsAt(partly - 1, partly);
    QCOMPARE(list.texts(), swapped);
    QCOMPARE(list.selectedRow(), partly);
    QCOMPARE(list.view.verticalScrollBar()->value(), 0);
    // The same row is still the lowest partly shown one, so the list did not scroll.
    QCOMPARE(list.lowestPartlyShownRow(), partly);
}

// Thirty items in a list that shows a few. The dragged item reaches the top
// (or bottom) row shown; the pointer's screen row decides whether the row
// beyond it is scrolled into view. The pointer is put beside the window, so
// only its screen position, never the list position of the move, can matter.
void TestFileList::autoScrollByScreenPosition_data() {
    // `screenY` is the pointer's screen row during the move; `beyondShown` is whether the row past
    // the edge row is wholly shown afterwards.
    QTest::addColumn<bool>("towardsTop");
    QTest::addColumn<int>("screenY");
    QTest::addColumn<bool>("beyondShown");
    // These rows probe screen rows 305 and 364: up-scrolling happens only above 305,
    // down-scrolling only below 364, and between them neither.
    QTest::newRow("up, above 305") << true << 304 << true;
    QTest::newRow("up, at 305") << true << 305 << false;
    QTest::newRow("up, at 364") << true << 364 << false;
    // Moving up with the pointer low on the screen scrolls down, so the row above stays hidden.
    QTest::newRow("up, below 364 scrolls the other way") << true << 365 << false;
    QTest::newRow("down, below 364") << false << 365 << true;
    QTest::newRow("down, at 364") << false << 364 << false;
    QTest::newRow("down, above 305 scrolls the other way") << false << 304 << false;
    QTest::newRow("down, far down the screen") << false << 590 << true;
}

void TestFileList::autoScrollByScreenPosition() {
    QFETCH(bool, towardsTop);
    QFETCH(int, screenY);
    QFETCH(bool, beyondShown);
    ShownList list(numberedFiles(30));
    QVERIFY(list.exposed());

    // Row 14 is scrolled to the top or bottom edge; the drag starts from the row just inside it
    // and the row just outside stays hidden.
    const int edgeRow = 14;
    const int fromRow = towardsTop ? edgeRow + 1 : edgeRow - 1;
    const int beyondRow = towardsTop ? edgeRow - 1 : edgeRow + 1;
    list.view.scrollToItem(list.view.topLevelItem(edgeRow),
                           towardsTop ? QAbstractItemView::PositionAtTop
                                      : QAbstractItemView::PositionAtBottom);
    // Preconditions: the drag starts on a wholly shown row and the row beyond is hidden.
    QVERIFY(list.rowWhollyShown(fromRow));
    QVERIFY(!list.rowWhollyShown(beyondRow));

    QTest::mousePress(list.surface(), Qt::LeftButton, {}, list.centreOfRow(fromRow));
    const QPoint besideTheWindow(list.view.frameGeometry().right() + 100, screenY);
    // The real pointer is put beside the window at the table's screen row; the checked position
    // confirms the platform honoured it, since the scroll decision reads it.
    QCursor::setPos(besideTheWindow);
    QCOMPARE(QCursor::pos(), besideTheWindow);
    // The move itself lands on the edge row in list coordinates, so the swap happens whatever the
    // screen row.
    QTest::mouseMove(list.surface(), list.centreOfRow(edgeRow));
    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.centreOfRow(edgeRow));

    // FileList positions start at 1, so position edgeRow + 1 is row 14, which must now hold the
    // dragged text.
    QCOMPARE(FileList::itemText(&list.view, edgeRow + 1), numberedFiles(30).at(fromRow));
    QCOMPARE(list.rowWhollyShown(beyondRow), beyondShown);
}

// The icon file is a valid picture, absent, or a file holding text that no image reader accepts.
void TestFileList::itemClickShowsDragPicture_data() {
    QTest::addColumn<QString>("iconState");
    QTest::newRow("picture beside the program") << "present";
    QTest::newRow("missing") << "missing";
    QTest::newRow("unreadable") << "garbage";
}

void TestFileList::itemClickShowsDragPicture() {
    QFETCH(QString, iconState);
    const QString iconPath = env_->root() + "/drag.ico";
    if (iconState == "present") {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(iconPath, "ICO"));
    } else if (iconState == "garbage") {
        QFile file(iconPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    ShownList list(ThreeFiles, iconPath);
    QVERIFY(list.exposed());

    // A press on an item makes it the dragged item whatever the icon's state.
    QTest::mousePress(list.surface(), Qt::LeftButton, {}, list.centreOfRow(2));
    QCOMPARE(list.view.draggedItem(), list.view.topLevelItem(2));
    // Qt's own item dragging stays off; the reorder is done by the view's mouse handling.
    QVERIFY(!list.view.dragEnabled());
    if (iconState == "present") {
        // With a readable icon the pointer becomes a 32 by 32 bitmap; otherwise no bitmap pointer
        // is set and the drag still works.
        QCOMPARE(list.view.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(list.view.cursor().pixmap().size(), QSize(32, 32));
    } else {
        QVERIFY(list.view.cursor().shape() != Qt::BitmapCursor);
    }
    QTest::mouseMove(list.surface(), list.centreOfRow(0));
    // Moving onto row 0 swaps c with a.
    QCOMPARE(list.texts(), (QStringList{"/m/c.flac", "/m/b.flac", "/m/a.flac"}));

    QTest::mouseRelease(list.surface(), Qt::LeftButton, {}, list.centreOfRow(0));
    // The release always ends with the arrow pointer.
    QCOMPARE(list.view.cursor().shape(), Qt::ArrowCursor);
}

void TestFileList::movingOverTheListRestoresWindowArrow_data() {
    // `before` is the window pointer set before the move; `after` is what the move must leave.
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("overHeader");
    QTest::addColumn<bool>("buttonHeld");
    QTest::addColumn<int>("after");
    // A hand pointer is reset to the arrow by any move over the items or the header, with or
    // without the button held; a busy pointer is never changed.
    QTest::newRow("hand over the items")
        << PointerShape::Hand << false << false << PointerShape::Arrow;
    QTest::newRow("hand over the header")
        << PointerShape::Hand << true << false << PointerShape::Arrow;
    QTest::newRow("hand while dragging")
        << PointerShape::Hand << false << true << PointerShape::Arrow;
    QTest::newRow("busy over the items")
        << PointerShape::Busy << false << false << PointerShape::Busy;
    QTest::newRow("busy over the header")
        << PointerShape::Busy << true << false << PointerShape::Busy;
    QTest::newRow("busy while dragging")
        << PointerShape::Busy << false << true << PointerShape::Busy;
}

void TestFileList::movingOverTheListRestoresWindowArrow() {
    QFETCH(int, before);
    QFETCH(bool, overHeader);
    QFETCH(bool, buttonHeld);
    QFETCH(int, after);
    ShownList list(ThreeFiles);
    QVERIFY(list.exposed());
    QWidget* part = overHeader ? static_cast<QWidget*>(list.view.header()) : list.surface();
    const QPoint start(10, part->height() / 2);
    const QPoint end(30, part->height() / 2);
    if (buttonHeld) {
        // The first event places the pointer; the shape is set only after it, so only the second
        // move is judged.
        QTest::mousePress(part, Qt::LeftButton, {}, start);
    } else {
        QTest::mouseMove(part, start);
    }
    list.window.shape = before;
    QTest::mouseMove(part, end);
    if (buttonHeld) {
        QTest::mouseRelease(part, Qt::LeftButton, {}, end);
    }
    QCOMPARE(list.window.shape, after);
}

void TestFileList::columnResizesAndScrollsSideways() {
    // A path far wider than the list.
    ShownList list(QStringList{"/a/very/long/path/" + QString(200, 'x') + ".flac"});
    QVERIFY(list.exposed());
    QCOMPARE(list.view.headerItem()->text(0), QString("FLAC File(s)"));
    // 7000 twips at 15 twips per pixel give 466 pixels, integer division dropping the remainder.
    QCOMPARE(list.view.columnWidth(0), 7000 / 15);
    // No stretching and an interactive section: the user sets the width, and the column does not
    // grow with its text.
    QVERIFY(!list.view.header()->stretchLastSection());
    QCOMPARE(list.view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    // A long text alone does not widen the column, so there is nothing to scroll yet.
    QCOMPARE(list.view.horizontalScrollBar()->maximum(), 0);

    // Widening the column past the list's edge lets the list scroll sideways.
    list.view.header()->resizeSection(0, 2000);
    QCoreApplication::processEvents();
    QVERIFY(list.view.horizontalScrollBar()->maximum() > 0);
}

void TestFileList::dropsGoToTheHandlers_data() {
    // `handlersSet` installs the two drop callbacks; `welcome` is the over-handler's answer.
    QTest::addColumn<bool>("handlersSet");
    QTest::addColumn<bool>("welcome");
    QTest::newRow("welcome data") << true << true;
    QTest::newRow("unwelcome data") << true << false;
    QTest::newRow("no handlers") << false << false;
}

void TestFileList::dropsGoToTheHandlers() {
    QFETCH(bool, handlersSet);
    QFETCH(bool, welcome);
    ShownList list(ThreeFiles);
    QVERIFY(list.exposed());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/d.flac")});
    int asked = 0;
    QList<const QMimeData*> dropped;
    if (handlersSet) {
        list.view.setDropHandlers(
            [&](const QMimeData* offered) {
                ++asked;
                // Accepts only the very data object the test sends, and only while `welcome` is
                // true.
                return offered == &data && welcome;
            },
            [&](const QMimeData* given) { dropped << given; });
    }
    // The viewport accepts drops even with no handlers; without them, entering is simply refused.
    QVERIFY(list.surface()->acceptDrops());

    const QPoint at = list.centreOfRow(1);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list.surface(), &enter);
    QCOMPARE(enter.isAccepted(), welcome);
    // Entering asks the over-handler once, or not at all when no handlers are set.
    QCOMPARE(asked, handlersSet ? 1 : 0);
    if (welcome) {
        // Asked again on every move; a later no is heard.
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.surface(), &move);
        QVERIFY(move.isAccepted());
        // `welcome` is captured by reference, so the handler's next answer is no.
        welcome = false;
        QDragMoveEvent refused(at, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.surface(), &refused);
        QVERIFY(!refused.isAccepted());
        // Three asks: the enter and both moves.
        QCOMPARE(asked, 3);

        QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.surface(), &drop);
        // The drop goes to the drop handler with the same data object.
        QVERIFY(drop.isAccepted());
        QCOMPARE(dropped, QList<const QMimeData*>{&data});
    }
    // The list itself never takes dropped data as items.
    QCOMPARE(list.texts(), ThreeFiles);
}

// Data dragged over the header or a scroll bar is offered and dropped as on
// the items. The events go to the window, which finds the part under the
// pointer as it does for a drag from the file manager.
void TestFileList::dropsOnEveryPartOfTheList_data() {
    // Each row sends the drag to the point at the centre of one part of the list.
    QTest::addColumn<QString>("part");
    QTest::newRow("items") << "items";
    QTest::newRow("header") << "header";
    QTest::newRow("vertical scroll bar") << "vertical";
    QTest::newRow("horizontal scroll bar") << "horizontal";
}

void TestFileList::dropsOnEveryPartOfTheList() {
    QFETCH(QString, part);
    const QStringList thirty = numberedFiles(30);
    ShownList list(thirty);
    QVERIFY(list.exposed());
    // The widened column brings up the horizontal scroll bar, and thirty items bring up the
    // vertical one.
    list.view.header()->resizeSection(0, 2000);
    QCoreApplication::processEvents();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/d.flac")});
    int asked = 0;
    QList<const QMimeData*> dropped;
    list.view.setDropHandlers(
        [&](const QMimeData*) {
            ++asked;
            return true;
        },
        [&](const QMimeData* given) { dropped << given; });

    QWidget* target = list.surface();
    if (part == "header") {
        target = list.view.header()->viewport();
    } else if (part == "vertical") {
        target = list.view.verticalScrollBar();
    } else if (part == "horizontal") {
        target = list.view.horizontalScrollBar();
    }
    // The scroll bars may appear only after layout, so this waits until the target is shown.
    QTRY_VERIFY(target->isVisible());
    const QPoint inWindow = target->mapTo(&list.view, target->rect().center());
    // Confirms the chosen part is the topmost widget at that point, so the window really finds it.
    QCOMPARE(list.view.childAt(inWindow), target);
    QWindow* window = list.view.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(inWindow, actions, &data, Qt::LeftButton, {});
    // Sent to the window rather than the widget, so Qt picks the widget under the point.
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    // The move and drop come 1 pixel lower, still inside the same part.
    QDragMoveEvent move(inWindow + QPoint(0, 1), actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(inWindow + QPoint(0, 1), actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    // Two asks, the enter and the move, whichever part got them.
    QCOMPARE(asked, 2);
    QCOMPARE(dropped, QList<const QMimeData*>{&data});
    // The drop reaches the handler but adds no items itself.
    QCOMPARE(list.texts(), thirty);
}

QTEST_MAIN(TestFileList)
#include "test_file_list.moc"

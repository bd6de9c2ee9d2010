// "Add FLAC File(s)": what the open dialog returns and what reaches the list.
#include "common/ErrorTrap.h"
#include "common/PointerShape.h"
#include "filelist/DialogIntake.h"
#include "filelist/FileList.h"
#include "filelist/ListWindow.h"
#include "support/TestEnvironment.h"
#include "system/AppError.h"

#include <QtTest>

#include <QTreeWidget>

namespace {

// Location text that the button's error report must carry; the trailing space is kept because
// ErrorTrap::errorText writes "at line N" straight after it, as the error trap tests show for
// another location.
const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.PushButton1_Click ");
// The title and filter that each open-dialog call recorded by the fake prompts must carry;
// picksReachTheList checks every recorded call against both.
const QString DialogTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString DialogFilter = QStringLiteral("Flac Files (*.flac)");

// Stands in for the window that owns the list: the handler reaches the dialog owner, the tree, the
// output-folder text and the pointer only through these overrides, so a test can read each one
// back afterwards.
class FakeListWindow : public ListWindow {
public:
    QWidget* ownerWidget() override { return &owner; }
    QTreeWidget* fileList() override { return &list; }
    void setOutputFolderText(const QString& text) override { outputFolderText = text; }
    // The pointer shape lives in `shape`, which starts as the arrow, so a handler that reads the
    // pointer before setting it sees the arrow.
    int mousePointer() const override { return shape; }
    void setMousePointer(int value) override { shape = value; }

    // Reads every item's text in list order; FileList positions start at 1, so the loop runs from
    // 1 through itemCount inclusive, e.g. three items give positions 1, 2 and 3.
    QStringList texts() const {
        QStringList all;
        for (int position = 1; position <= FileList::itemCount(&list); ++position) {
            all << FileList::itemText(&list, position);
        }
        return all;
    }

    // The widgets are public members so a test can seed the list directly and pass the window by
    // reference.
    QWidget owner;
    QTreeWidget list;
    QString outputFolderText;
    int shape = PointerShape::Arrow;
};

// A dialog that fails with some other error than the too-large selection.
class FailingDialogPrompts : public FakePrompts {
public:
    // The base handles the call first, so the dialog call is still recorded, and then an AppError
    // other than the too-large case is thrown to drive the handler's general error path.
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override {
        FakePrompts::openFiles(owner, title, filter);
        throw AppError(ErrNo::PermissionDenied);
    }
};

} // namespace

using Picks = QList<QStringList>;

class TestDialogIntake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each slot builds its own TestEnvironment, so prompts and answers never carry over from one
    // test to the next.
    void picksReachTheList_data();
    void picksReachTheList();
    void tooManyFilesAddsNothing();
    void otherDialogFailureIsReported();
};

// Each row runs the button once per scripted dialog answer, on a list that
// already holds `before`.
void TestDialogIntake::picksReachTheList_data() {
    // `before` seeds the list, `answers` holds one dialog result per button press, and `after` is
    // the full list text expected once all presses are done.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Picks>("answers");
    QTest::addColumn<QStringList>("after");

    const QStringList existing = {"/m/old.flac"};
    // An empty answer is a cancelled dialog: the list keeps exactly what it held.
    QTest::newRow("cancel") << existing << Picks{QStringList()} << existing;
    QTest::newRow("one file") << QStringList() << Picks{{"/m/a.flac"}} << QStringList{"/m/a.flac"};
    // A single pick goes in verbatim, doubled separators and all; only a selection of several
    // files has its separators collapsed, as the row below shows.
    QTest::newRow("one file kept as it came") << QStringList() << Picks{{"//server//share//a.flac"}}
                                              << QStringList{"//server//share//a.flac"};
    // Several picks are appended after the existing items in the dialog's order, not sorted.
    QTest::newRow("several in the dialog's order")
        << existing << Picks{{"/m/c.flac", "/m/a.flac", "/m/b.flac"}}
        << QStringList{"/m/old.flac", "/m/c.flac", "/m/a.flac", "/m/b.flac"};
    // Each doubled separator in a multiple selection becomes one, e.g. "/m/x//y//c.flac" becomes
    // "/m/x/y/c.flac".
    QTest::newRow("several with doubled separators collapsed")
        << QStringList() << Picks{{"/m//a.flac", "//m/b.flac", "/m/x//y//c.flac"}}
        << QStringList{"/m/a.flac", "/m/b.flac", "/m/x/y/c.flac"};
    // No duplicate check across presses: picking the same file twice lists it twice.
    QTest::newRow("same file in two runs is listed twice")
        << QStringList() << Picks{{"/m/a.flac"}, {"/m/a.flac"}}
        << QStringList{"/m/a.flac", "/m/a.flac"};
    // Nor within one press, nor against items already listed: one existing entry plus two picks of
    // it give three entries.
    QTest::newRow("same file twice in one run")
        << existing << Picks{{"/m/old.flac", "/m/old.flac"}}
        << QStringList{"/m/old.flac", "/m/old.flac", "/m/old.flac"};
    // No extension check is made on what the dialog returns; the filter string passed to the
    // dialog is the only restriction.
    QTest::newRow("no extension test") << QStringList() << Picks{{"/m/notes.txt", "/m/b.FLAC"}}
                                       << QStringList{"/m/notes.txt", "/m/b.FLAC"};
}

void TestDialogIntake::picksReachTheList() {
    QFETCH(QStringList, before);
    QFETCH(Picks, answers);
    QFETCH(QStringList, after);
    TestEnvironment env;
    FakeListWindow window;
    // The seed goes in through FileList::AddPath, the same call the handler's results are compared
    // against.
    for (const QString& path : before) {
        FileList::AddPath(&window.list, path);
    }
    // One answer is queued before each press, so each press takes exactly one answer from the
    // queue.
    for (const QStringList& answer : answers) {
        env.prompts.openFilesAnswers.enqueue(answer);
        DialogIntake::PushButton1_Click(window);
    }
    QCOMPARE(window.texts(), after);
    // Adding never leaves an item selected.
    QVERIFY(window.list.selectedItems().isEmpty());
    // A normal pick or cancel shows no message box.
    QVERIFY(env.prompts.shown.isEmpty());
    // One dialog per press, each with the fixed title and filter.
    QCOMPARE(env.prompts.fileDialogs.size(), answers.size());
    for (const auto& call : env.prompts.fileDialogs) {
        QCOMPARE(call.title, DialogTitle);
        QCOMPARE(call.filterOrStart, DialogFilter);
    }
}

void TestDialogIntake::tooManyFilesAddsNothing() {
    TestEnvironment env;
    FakeListWindow window;
    FileList::AddPath(&window.list, "/m/old.flac");
    // Makes the fake dialog report a selection too large to return, instead of taking a queued
    // answer.
    env.prompts.openFilesTooLarge = true;
    DialogIntake::PushButton1_Click(window);

    QCOMPARE(window.texts(), QStringList{"/m/old.flac"});
    // The user is told to use "Add All"; the "\r\r" separates the two sentences in the box.
    QCOMPARE(env.prompts.messages(), QStringList{"You've selected too many files to add.\r\r"
                                                 "Please try adding via the \"Add All\" button."});
    // The too-large case is a plain message, not an error report.
    QVERIFY(env.prompts.errors().isEmpty());

    // The next press works as usual.
    env.prompts.openFilesAnswers.enqueue({"/m/a.flac", "/m/b.flac"});
    // The failure leaves nothing stuck: the next press takes its queued answer and appends it as
    // usual.
    DialogIntake::PushButton1_Click(window);
    QCOMPARE(window.texts(), (QStringList{"/m/old.flac", "/m/a.flac", "/m/b.flac"}));
}

void TestDialogIntake::otherDialogFailureIsReported() {
    TestEnvironment env;
    FailingDialogPrompts failing;
    // The failing prompts replace the environment's fake ones, so the report lands in `failing`,
    // not in env.prompts.
    setPrompts(&failing);
    FakeListWindow window;
    DialogIntake::PushButton1_Click(window);

    QCOMPARE(window.texts(), QStringList());
    QCOMPARE(failing.errors(), QStringList{ErrorTrap::errorText(
                                   describeError(ErrNo::PermissionDenied), Location, 100)});
    // Any failure other than the too-large one is an error report only, with no plain message.
    QVERIFY(failing.messages().isEmpty());
}

QTEST_MAIN(TestDialogIntake)
#include "test_dialog_intake.moc"

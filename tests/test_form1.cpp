// The main window: start-up, the choices it stores, the pointer scheme and the skin.
#include "app/CommandLine.h"
#include "app/CursorFile.h"
#include "app/FileListView.h"
#include "app/Form1.h"
#include "app/TextProgressBar.h"
#include "common/AppTitle.h"
#include "common/ErrorTrap.h"
#include "common/ProgramFolder.h"
#include "common/SettingsStore.h"
#include "filelist/FileList.h"
#include "support/FakeConversionWindow.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// Drives the main window, Form1, through Qt Test, checking its widgets, the SettingsStore keys it
// reads and writes, the prompts and errors recorded in env->prompts, and its mouse pointer. init
// gives each case a fresh TestEnvironment and a program folder under its root. Each case then
// builds the form with create or start. Files the form looks for at start-up, such as HAND-M.CUR,
// drag.ico, the skin under x and the Samples folder, are written into that program folder before
// start. Data-driven cases pair a _data method with rows read back by QFETCH.
class TestForm1 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every case: a new TestEnvironment is built, and a program folder under its root
    // is created and handed to ProgramFolder::overridePath, so files a case writes there are the
    // ones Form1 finds at start-up.
    void init();
    void cleanup();

    void firstStartWithEmptyStore_data();
    void firstStartWithEmptyStore();
    void restoresStoredChoices_data();
    void restoresStoredChoices();
    void unreadableOptionIsReportedAndStartUpCompletes();
    void failedSettingsWritesAreReportedInTrappedRoutinesOnly_data();
    void failedSettingsWritesAreReportedInTrappedRoutinesOnly();
    void emptyStoredOutputFolderStaysEmpty();
    void optionClicksStoreBothAndToggleFrame3();
    void optionButtonsTakeClicksAcrossTheirDesignedWidth_data();
    void optionButtonsTakeClicksAcrossTheirDesignedWidth();
    void everyKeystrokeRewritesOutputFolder();
    void bitrateEditsAndPicksAreStored();
    void controlsMatchTheDesign();
    void hoverPointerScheme();
    void busyPointerSurvivesHovering();
    void handPointerComesFromCursorFile_data();
    void handPointerComesFromCursorFile();
    void dragPictureShowsAgainAfterBusyPointer();
    void skinPresentOrAbsent();
    void homePageVisit_data();
    void homePageVisit();
    void progressBarNeverFails_data();
    void progressBarNeverFails();
    void closingRunsUnload();
    void pathsFromTheCommandLineArriveAsADrop();

private:
    // create leaves Form_Load to the caller, which lets restoresStoredChoices attach a signal spy
    // before start-up runs; start is create followed by Form_Load.
    std::unique_ptr<Form1> create();
    std::unique_ptr<Form1> start();
    // Owns the per-case surroundings the cases read: root folder, desktop, settings file and the
    // recorded prompts.
    std::unique_ptr<TestEnvironment> env;
    // Folder under env->root() that ProgramFolder reports while a case runs; cases drop cursor,
    // icon, skin and sample files here.
    QString programFolder;
};

void TestForm1::init() {
    env = std::make_unique<TestEnvironment>();
    programFolder = env->root() + "/program";
    QDir().mkpath(programFolder);
    ProgramFolder::overridePath(programFolder);
}

// Releases the environment built by init, so the next case starts from a new one.
void TestForm1::cleanup() {
    env.reset();
}

std::unique_ptr<Form1> TestForm1::create() {
    auto form = std::make_unique<Form1>();
    // A no-op unload action keeps closing the form from running the real unload; closingRunsUnload
    // installs its own to see that close calls it.
    form->setUnloadAction([] {});
    return form;
}

std::unique_ptr<Form1> TestForm1::start() {
    auto form = create();
    form->Form_Load();
    return form;
}

namespace {

// The pointer a widget shows: its own, or the nearest parent's that has one.
QCursor shownCursor(const QWidget* widget) {
    // Climbs while the widget has no cursor of its own set, stopping at the top-level window, so
    // the result is the cursor a pointer over the widget would show.
    while (widget->parentWidget() && !widget->testAttribute(Qt::WA_SetCursor)) {
        widget = widget->parentWidget();
    }
    return widget->cursor();
}

// Opening write-only empties any existing file before the bytes go in; the file closes when it
// leaves scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void TestForm1::firstStartWithEmptyStore_data() {
    QTest::addColumn<bool>("desktopExists");
    QTest::newRow("desktop folder") << true;
    QTest::newRow("no desktop folder: the home folder") << false;
}

// With nothing stored the form falls back to defaults; the folder default is the desktop with a
// trailing slash, or root/home/ once the desktop folder has been removed.
void TestForm1::firstStartWithEmptyStore() {
    QFETCH(bool, desktopExists);
    QString outputFolder = env->desktop() + "/";
    if (!desktopExists) {
        QVERIFY(QDir(env->desktop()).removeRecursively());
        outputFolder = env->root() + "/home/";
    }
    auto form = start();
    QCOMPARE(form->Combo1->currentText(), QString("128 kbps"));
    // Index 6 of the 18-item list checked below is 128 kbps: 320 sits at index 0, then 256, 224,
    // 192, 160, 144, and 128.
    QCOMPARE(form->Combo1->currentIndex(), 6);
    QCOMPARE(form->Text1->text(), outputFolder);
    QVERIFY(form->Option1->isChecked());
    QVERIFY(!form->Option2->isChecked());
    QVERIFY(form->Frame3->isEnabled());
    // The bitrate and folder defaults are written to the store during start-up.
    QCOMPARE(SettingsStore::Read("kbps", "missing"), QString("128 kbps"));
    QCOMPARE(SettingsStore::Read("Output Folder", "missing"), outputFolder);
    // Options are stored only once the user picks one.
    QCOMPARE(SettingsStore::Read("Option1", "missing"), QString("missing"));
    QCOMPARE(form->windowTitle(), QString("Tessarine"));
    QCOMPARE(applicationTitle(), QString("Tessarine"));
    // A first start shows no prompt of any kind.
    QVERIFY(env->prompts.shown.isEmpty());

    QStringList items;
    for (int i = 0; i < form->Combo1->count(); ++i) {
        items << form->Combo1->itemText(i);
    }
    QCOMPARE(items,
             QStringList({"320 kbps", "256 kbps", "224 kbps", "192 kbps", "160 kbps", "144 kbps",
                          "128 kbps", "112 kbps", "96 kbps", "80 kbps", "64 kbps", "56 kbps",
                          "48 kbps", "40 kbps", "32 kbps", "24 kbps", "16 kbps", "8 kbps"}));
    QCOMPARE(form->ListView1->headerItem()->text(0), QString("FLAC File(s)"));
    // The single column keeps its designed width and the list starts empty.
    QCOMPARE(form->ListView1->columnWidth(0), 466);
    QCOMPARE(form->ListView1->topLevelItemCount(), 0);
}

void TestForm1::restoresStoredChoices_data() {
    QTest::addColumn<QString>("option1");
    QTest::addColumn<QString>("option2");
    QTest::addColumn<QString>("kbps");
    QTest::addColumn<bool>("option1Selected");
    QTest::addColumn<bool>("option2Selected");
    QTest::addColumn<QString>("afterDown"); // the box's text after one press of Down
    // Rows hold the stored strings as the form reads them; in each row exactly one option comes
    // back selected, and Frame3 follows Option1.
    QTest::newRow("original folder") << "False"
                                     << "True"
                                     << "64 kbps" << false << true << "56 kbps";
    QTest::newRow("chosen folder") << "True"
                                   << "False"
                                   << "320 kbps" << true << false << "256 kbps";
    // 0 and 1 are read as false and true; 8 kbps is the last item, so Down leaves it unchanged.
    QTest::newRow("numbers") << "0"
                             << "1"
                             << "8 kbps" << false << true << "8 kbps";
    // A text that is no item leaves no item current: Down starts at the top.
    QTest::newRow("typed bitrate kept") << "True"
                                        << "False"
                                        << "100 kbps" << true << false << "320 kbps";
}

// Writes all four keys before the form exists, then checks start-up restores each and that Text1
// and PushButton7 inside Frame3 follow Frame3's enabled state.
void TestForm1::restoresStoredChoices() {
    QFETCH(QString, option1);
    QFETCH(QString, option2);
    QFETCH(QString, kbps);
    QFETCH(bool, option1Selected);
    QFETCH(bool, option2Selected);
    QFETCH(QString, afterDown);
    SettingsStore::Write("Option1", option1);
    SettingsStore::Write("Option2", option2);
    SettingsStore::Write("kbps", kbps);
    SettingsStore::Write("Output Folder", "/music/out/");

    auto form = create();
    QSignalSpy textChanges(form->Combo1, &QComboBox::editTextChanged);
    form->Form_Load();
    QCOMPARE(textChanges.size(), 1); // the restore runs the change handling once
    QCOMPARE(form->Combo1->currentText(), kbps);
    QCOMPARE(form->Text1->text(), QString("/music/out/"));
    QCOMPARE(form->Option1->isChecked(), option1Selected);
    QCOMPARE(form->Option2->isChecked(), option2Selected);
    QCOMPARE(form->Frame3->isEnabled(), option1Selected);
    QCOMPARE(form->Text1->isEnabled(), option1Selected);
    QCOMPARE(form->PushButton7->isEnabled(), option1Selected);
    // Restoring the bitrate writes the same text back to the store.
    QCOMPARE(SettingsStore::Read("kbps", ""), kbps);
    QVERIFY(env->prompts.errors().isEmpty());

    // Key events need a shown window; Down moves to the next item and the change handling stores
    // the new text at once, so 64 kbps becomes 56 kbps in both box and store.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Combo1->setFocus();
    QTest::keyClick(form->Combo1, Qt::Key_Down);
    QCOMPARE(form->Combo1->currentText(), afterDown);
    QCOMPARE(SettingsStore::Read("kbps", ""), afterDown);
}

// Option1 holding maybe cannot be read as a boolean, so Form_Load's error trap reports one Type
// mismatch and carries on with the next step rather than ending start-up.
void TestForm1::unreadableOptionIsReportedAndStartUpCompletes() {
    SettingsStore::Write("Option1", "maybe");
    auto form = start();
    const QStringList errors = env->prompts.errors();
    QCOMPARE(errors.size(), 1);
    // ErrorTrap::errorText builds the expected message from the description, the routine's
    // location and the position number the trap reports.
    QCOMPARE(errors.first(),
             ErrorTrap::errorText("Type mismatch", "in Marrowby2021/08/31.Form1.Form_Load ", 176));
    // The design state stands and the later steps ran.
    QVERIFY(form->Option1->isChecked());
    QVERIFY(form->Frame3->isEnabled());
    QCOMPARE(form->Combo1->count(), 18);
}

// The store's file cannot be written. Start-up writes the sample list at lines
// 110 and 130 and reports each failure there; the handlers without a trap
// (restoring the bitrate and folder, option clicks) neither report nor stop.
// What could not be saved is not read back: the store gives what the file
// holds, so "Load Sample/Example Files" finds no sample list.
void TestForm1::failedSettingsWritesAreReportedInTrappedRoutinesOnly_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("bitrate"); // the bitrate box after start-up
    // With a folder in the way nothing can be read either, so the bitrate falls back to 128 kbps;
    // the read-only file still yields its stored 64 kbps.
    QTest::newRow("a folder stands at the file's name") << "folder"
                                                        << "128 kbps";
    // Root may write a read-only file, so this row runs as another user.
    QTest::newRow("read-only file, another user") << "read-only"
                                                  << "64 kbps";
}

void TestForm1::failedSettingsWritesAreReportedInTrappedRoutinesOnly() {
    QFETCH(QString, obstacle);
    QFETCH(QString, bitrate);
    // Contents for the read-only row; the final check reads the file back to prove no write got
    // through.
    const QByteArray held = "[Tessarine]\nkbps=64 kbps\n";
    if (obstacle == "folder") {
        // mkpath creates a folder at the settings file's own path, so opening it as a file fails.
        QVERIFY(QDir().mkpath(env->settingsFile()));
    } else {
        // Permission bits do not stop root, so under root this row is rerun through
        // OtherUser::runCase and this process only checks that run's result, skipping when it
        // could not run.
        if (OtherUser::runningAsRoot()) {
            const QString testCase = QStringLiteral("failedSettingsWritesAreReportedInTrappedRoutin"
                                                    "esOnly:read-only file, another user");
            const OtherUser::Run run = OtherUser::runCase("tessarine-form1-test", testCase);
            if (!run.ran) {
                QSKIP(qPrintable(run.whyNot));
            }
            QVERIFY2(run.passed(testCase), qPrintable(run.output));
            return;
        }
        // The settings folder must exist before the file is written; the permissions then leave
        // read bits only.
        QVERIFY(QDir().mkpath(QFileInfo(env->settingsFile()).path()));
        writeFile(env->settingsFile(), held);
        QVERIFY(QFile::setPermissions(env->settingsFile(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    // A file in Samples gives start-up a sample list to save, so the two trapped writes take
    // place.
    QDir().mkpath(programFolder + "/Samples");
    writeFile(programFolder + "/Samples/Sample 1.flac", "fLaC");

    auto form = start();
    const QString location = "in Marrowby2021/08/31.Form1.Form_Load ";
    // Exactly two errors, both from the trapped sample-list writes; the failed bitrate and folder
    // writes add nothing.
    QCOMPARE(env->prompts.errors(),
             QStringList({ErrorTrap::errorText("Path/File access error", location, 110),
                          ErrorTrap::errorText("Path/File access error", location, 130)}));
    QCOMPARE(form->Combo1->currentText(), bitrate);
    // The folder falls back to the desktop default in both rows, since the store holds no Output
    // Folder.
    QCOMPARE(form->Text1->text(), env->desktop() + "/");
    // The restored folder was not saved, nor the sample list.
    QCOMPARE(SettingsStore::Read("Output Folder", "missing"), QString("missing"));
    QCOMPARE(SettingsStore::Read("Snapshot", "missing"), QString("missing"));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The option click's failed writes neither report nor stop the handler: Option2 becomes
    // selected, Frame3 disabled, and the error count stays at two.
    QTest::mouseClick(form->Option2, Qt::LeftButton);
    QVERIFY(form->Option2->isChecked());
    QVERIFY(!form->Frame3->isEnabled());
    QCOMPARE(SettingsStore::Read("Option2", "missing"), QString("missing"));
    QCOMPARE(env->prompts.errors().size(), 2);

    // A No answer is queued for a yes/no prompt the button may raise.
    env->prompts.yesNoAnswers.enqueue(false);
    form->PushButton5->click(); // "Load Sample/Example Files"
    QCOMPARE(form->ListView1->topLevelItemCount(), 0);
    // Only the read-only row has a file to read back; its bytes must be exactly those written
    // before start-up.
    if (obstacle == "read-only") {
        QFile file(env->settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), held);
    }
}

// A stored empty folder is restored as empty rather than replaced by the desktop default.
void TestForm1::emptyStoredOutputFolderStaysEmpty() {
    SettingsStore::Write("Output Folder", "");
    auto form = start();
    QCOMPARE(form->Text1->text(), QString());
}

// Each click stores both keys as the strings True and False, and choosing Option2 disables the
// folder box and its browse button inside Frame3.
void TestForm1::optionClicksStoreBothAndToggleFrame3() {
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // A click on the option that is already selected stores both keys too.
    QTest::mouseClick(form->Option1, Qt::LeftButton);
    QVERIFY(form->Option1->isChecked());
    QCOMPARE(SettingsStore::Read("Option1", ""), QString("True"));
    QCOMPARE(SettingsStore::Read("Option2", ""), QString("False"));

    QTest::mouseClick(form->Option2, Qt::LeftButton);
    QVERIFY(form->Option2->isChecked());
    QCOMPARE(SettingsStore::Read("Option1", ""), QString("False"));
    QCOMPARE(SettingsStore::Read("Option2", ""), QString("True"));
    QVERIFY(!form->Text1->isEnabled());
    QVERIFY(!form->PushButton7->isEnabled());

    QTest::mouseClick(form->Option1, Qt::LeftButton);
    QCOMPARE(SettingsStore::Read("Option1", ""), QString("True"));
    QCOMPARE(SettingsStore::Read("Option2", ""), QString("False"));
    QVERIFY(form->Text1->isEnabled());
    QVERIFY(form->PushButton7->isEnabled());

    // Overwriting Option1 first proves the Space key stores again, not only mouse clicks.
    SettingsStore::Write("Option1", "untouched");
    QTest::keyClick(form->Option1, Qt::Key_Space);
    QCOMPARE(SettingsStore::Read("Option1", ""), QString("True"));
}

// Each option button is 241 pixels wide by design; a click anywhere in that
// rectangle selects it, not only on its indicator and caption.
void TestForm1::optionButtonsTakeClicksAcrossTheirDesignedWidth_data() {
    // x of 6 lands on the indicator; 240 is the last pixel column of a 241-wide button, counting
    // from 0.
    QTest::addColumn<int>("option"); // 1 or 2
    QTest::addColumn<int>("x");      // in the button, from its left edge
    QTest::newRow("first option, on its indicator") << 1 << 6;
    QTest::newRow("first option, 200 px in") << 1 << 200;
    QTest::newRow("first option, its last column") << 1 << 240;
    QTest::newRow("second option, 200 px in") << 2 << 200;
    QTest::newRow("second option, its last column") << 2 << 240;
}

// The stored choice selects the other option at start, so the click has to change the selection.
void TestForm1::optionButtonsTakeClicksAcrossTheirDesignedWidth() {
    QFETCH(int, option);
    QFETCH(int, x);
    SettingsStore::Write("Option1", option == 1 ? "False" : "True");
    SettingsStore::Write("Option2", option == 1 ? "True" : "False");
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QRadioButton* clicked = option == 1 ? form->Option1 : form->Option2;
    QRadioButton* other = option == 1 ? form->Option2 : form->Option1;
    QVERIFY(!clicked->isChecked());
    // A width of at least 241 puts every x in the rows inside the button.
    QVERIFY(clicked->width() >= 241);

    // The click lands at mid-height, x pixels from the left edge.
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(x, clicked->height() / 2));
    QVERIFY(clicked->isChecked());
    QVERIFY(!other->isChecked());
    QCOMPARE(SettingsStore::Read("Option1", ""), QString(option == 1 ? "True" : "False"));
    QCOMPARE(SettingsStore::Read("Option2", ""), QString(option == 1 ? "False" : "True"));
    QCOMPARE(form->Frame3->isEnabled(), option == 1);

    // Keys and focus as before: Tab reaches the option, Space selects it.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    other->setFocus();
    QVERIFY(other->hasFocus());
    QTest::keyClick(other, Qt::Key_Space);
    QVERIFY(other->isChecked());
    QCOMPARE(SettingsStore::Read(option == 1 ? "Option2" : "Option1", ""), QString("True"));
}

// Text1's change handling writes Output Folder on every edit, clear included.
void TestForm1::everyKeystrokeRewritesOutputFolder() {
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->Text1->clear();
    // After clear the key holds an empty string rather than the missing fallback, proving the
    // clear itself was stored.
    QCOMPARE(SettingsStore::Read("Output Folder", "missing"), QString());
    form->Text1->setFocus();
    QStringList seen;
    // A read follows each typed character, giving one stored value per keystroke: /, /o, /ou,
    // /out.
    for (QChar c : QString("/out")) {
        QTest::keyClick(form->Text1, c.toLatin1());
        seen << SettingsStore::Read("Output Folder", "missing");
    }
    QCOMPARE(seen, QStringList({"/", "/o", "/ou", "/out"}));
}

void TestForm1::bitrateEditsAndPicksAreStored() {
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Index 10 is 64 kbps: after 128 at index 6 come 112, 96, 80 and 64.
    form->Combo1->setCurrentIndex(10); // as a pick from the list
    QCOMPARE(SettingsStore::Read("kbps", ""), QString("64 kbps"));
    form->Combo1->lineEdit()->selectAll();
    // A typed value that is no item is stored as is, and the list keeps its 18 items, so edits
    // never insert.
    QTest::keyClicks(form->Combo1->lineEdit(), "96 kbps");
    QCOMPARE(SettingsStore::Read("kbps", ""), QString("96 kbps"));
    QCOMPARE(form->Combo1->count(), 18);
    // Typing never completes to an item ("1" is not "192 kbps").
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Combo1->setFocus();
    form->Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form->Combo1->lineEdit(), "1");
    QCOMPARE(form->Combo1->currentText(), QString("1"));
    QCOMPARE(SettingsStore::Read("kbps", ""), QString("1"));
}

// Checks the fixed size, title-bar buttons and each control's geometry in its parent's coordinates
// against the designed layout.
void TestForm1::controlsMatchTheDesign() {
    auto form = start();
    QCOMPARE(form->size(), QSize(536, 502));
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(form->minimumSize(), form->maximumSize());

    struct Expect {
        QWidget* widget;
        QString caption;
        QRect geometry;
        QWidget* parent;
    };
    // Rectangles are x, y, width, height within the listed parent; captions are checked for push
    // buttons as text and for group boxes as title.
    const QList<Expect> expected = {
        {form->ListView1, QString(), {8, 8, 520, 169}, form.get()},
        {form->PushButton1, "Add FLAC File(s)", {8, 183, 256, 27}, form.get()},
        {form->PushButton3, "Add All FLAC File(s) In Folder", {272, 183, 256, 27}, form.get()},
        {form->PushButton4, "Clear List", {8, 217, 256, 27}, form.get()},
        {form->PushButton5, "Load Sample/Example Files", {272, 217, 256, 27}, form.get()},
        {form->Frame2, "KBPS", {8, 247, 520, 53}, form.get()},
        {form->Combo1, QString(), {16, 20, 489, 23}, form->Frame2},
        {form->Frame1, "Save Option", {8, 304, 520, 121}, form.get()},
        {form->Frame3, QString(), {32, 34, 456, 54}, form->Frame1},
        {form->Text1, QString(), {16, 20, 378, 23}, form->Frame3},
        {form->PushButton7, "...", {400, 20, 40, 23}, form->Frame3},
        {form->PushButton2, "Start Converting", {8, 432, 520, 27}, form.get()},
        {form->ProgressBar1, QString(), {8, 467, 520, 27}, form.get()},
    };
    for (const Expect& e : expected) {
        QCOMPARE(e.widget->geometry(), e.geometry);
        QCOMPARE(e.widget->parentWidget(), e.parent);
        if (auto* button = qobject_cast<QPushButton*>(e.widget)) {
            QCOMPARE(button->text(), e.caption);
            // Buttons must be bold at 11.25 points, while the form itself uses 9 points.
            QVERIFY(button->font().bold());
            QCOMPARE(button->font().pointSizeF(), 11.25);
        } else if (auto* frame = qobject_cast<QGroupBox*>(e.widget)) {
            QCOMPARE(frame->title(), e.caption);
        }
    }
    QCOMPARE(form->Option1->text(), QString("Save results to this folder:"));
    QCOMPARE(form->Option2->text(), QString("Save results in folder of original file"));
    QCOMPARE(form->Option1->parentWidget(), form->Frame1);
    QCOMPARE(form->Option2->parentWidget(), form->Frame1);
    QCOMPARE(form->Option1->pos(), QPoint(16, 20));
    QCOMPARE(form->Option2->pos(), QPoint(16, 94));
    QVERIFY(form->font().bold());
    QCOMPARE(form->font().pointSizeF(), 9.0);
    QCOMPARE(form->ProgressBar1->text(), QString("Progress Bar"));
    QCOMPARE(form->ListView1->toolTip(),
             QString("Drag and drop files here. Double-click item to remove it. Move | line to "
                     "right and out of window to reveal full names."));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    // Interactive sizing with no stretch lets the user drag the column edge past the view, as the
    // tooltip describes.
    QCOMPARE(form->ListView1->header()->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(!form->ListView1->header()->stretchLastSection());
}

// Before each move the pointer is set to the opposite value, so the hover itself must change it.
void TestForm1::hoverPointerScheme() {
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QList<QWidget*> hand = {form->PushButton1, form->PushButton2, form->PushButton3,
                                  form->PushButton4, form->PushButton5, form->PushButton7};
    const QList<QWidget*> arrow = {
        form.get(),    form->Frame1,  form->Frame2, form->Frame3,
        form->Option1, form->Option2, form->Text1,  form->ListView1->viewport()};
    // Over any button the pointer becomes 99, shown as the stock pointing hand since no HAND-M.CUR
    // was written.
    for (QWidget* button : hand) {
        form->setMousePointer(0);
        QTest::mouseMove(button, QPoint(5, 5));
        QCOMPARE(form->mousePointer(), 99);
        QCOMPARE(form->cursor().shape(), Qt::PointingHandCursor); // no cursor file here
    }
    // Over the window, frames, options, folder box and list area it becomes 0.
    for (QWidget* control : arrow) {
        form->setMousePointer(99);
        QTest::mouseMove(control, QPoint(3, 3));
        QCOMPARE(form->mousePointer(), 0);
    }
    // Combo1 and ProgressBar1 have no hover rule, so 99 stays.
    for (QWidget* noRule : QList<QWidget*>{form->Combo1, form->ProgressBar1}) {
        form->setMousePointer(99);
        QTest::mouseMove(noRule, QPoint(5, 5));
        QCOMPARE(form->mousePointer(), 99);
    }
}

// Pointer value 11 shows the wait cursor, and moving over buttons, frames, options, the list or
// the window leaves it in place.
void TestForm1::busyPointerSurvivesHovering() {
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->setMousePointer(11);
    for (QWidget* w :
         QList<QWidget*>{form->PushButton1, form->PushButton7, form->Frame1, form->Option2,
                         form->Text1, form->ListView1->viewport(), form.get()}) {
        QTest::mouseMove(w, QPoint(4, 4));
        QCOMPARE(form->mousePointer(), 11);
        QCOMPARE(form->cursor().shape(), Qt::WaitCursor);
    }
}

void TestForm1::handPointerComesFromCursorFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error"); // the description reported at line 106, or none
    QTest::newRow("a pointer picture") << "cursor" << QString();
    // Text and empty files fail as pictures; a folder at the file's path fails to open at all.
    QTest::newRow("not a picture") << "garbage"
                                   << "Invalid picture";
    QTest::newRow("empty file") << "empty"
                                << "Invalid picture";
    QTest::newRow("a folder of that name") << "folder"
                                           << "Path/File access error";
}

// Builds HAND-M.CUR in the program folder in one of four ways, then checks what start-up made of
// it once the pointer is set to 99.
void TestForm1::handPointerComesFromCursorFile() {
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString path = programFolder + "/HAND-M.CUR";
    if (file == "cursor") {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // CursorFile::encodeCursor writes a 32x32 red picture with hot spot 9,2, which loading
        // must keep.
        writeFile(path, CursorFile::encodeCursor(picture, QPoint(9, 2)));
    } else if (file == "garbage") {
        writeFile(path, "not a pointer picture at all");
    } else if (file == "empty") {
        writeFile(path, QByteArray());
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    auto form = start();
    form->setMousePointer(99);
    // A good file gives a bitmap cursor and no report; any other yields one trapped error, no kept
    // picture, and the stock hand.
    if (error.isEmpty()) {
        QVERIFY(form->handPointerPicture().has_value());
        QCOMPARE(form->handPointerPicture()->hotSpot(), QPoint(9, 2));
        QCOMPARE(form->cursor().shape(), Qt::BitmapCursor);
        QVERIFY(env->prompts.errors().isEmpty());
    } else {
        QCOMPARE(env->prompts.errors(), QStringList{ErrorTrap::errorText(
                                            error, "in Marrowby2021/08/31.Form1.Form_Load ", 106)});
        QVERIFY(!form->handPointerPicture().has_value());
        QCOMPARE(form->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form->Combo1->count(), 18); // start-up went on
    }
}

// The busy pointer covers the list while a scan or batch works; once it ends,
// an item click shows the drag picture again, and a release the arrow.
void TestForm1::dragPictureShowsAgainAfterBusyPointer() {
    // drag.ico is filled blue so the drag cursor can be told apart by its centre pixel.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(programFolder + "/drag.ico", "ICO"));
    auto form = start();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (const char* name : {"/m/a.flac", "/m/b.flac", "/m/c.flac"}) {
        // Rows are added in order a, b, c.
        FileList::AddPath(form->ListView1, name);
    }
    QWidget* items = form->ListView1->viewport();
    const auto rowCentre = [&](int row) {
        return form->ListView1->visualItemRect(form->ListView1->topLevelItem(row)).center();
    };

    // The wait and arrow cursors set through setMousePointer reach the list's viewport, as
    // shownCursor finds them.
    form->setMousePointer(11);
    QCOMPARE(shownCursor(items).shape(), Qt::WaitCursor);
    form->setMousePointer(0);
    QCOMPARE(shownCursor(items).shape(), Qt::ArrowCursor);

    // Pressing on the first row shows the drag picture, which stays through the move onto the
    // second row.
    QTest::mousePress(items, Qt::LeftButton, {}, rowCentre(0));
    QCOMPARE(shownCursor(items).shape(), Qt::BitmapCursor);
    QCOMPARE(shownCursor(items).pixmap().toImage().pixelColor(16, 16), QColor(Qt::blue));
    QTest::mouseMove(items, rowCentre(1));
    QCOMPARE(shownCursor(items).shape(), Qt::BitmapCursor);
    QTest::mouseRelease(items, Qt::LeftButton, {}, rowCentre(1));
    QCOMPARE(shownCursor(items).shape(), Qt::ArrowCursor);
    // FileList counts items from 1, so a.flac as item 2 shows the release over b's row moved a
    // below b.
    QCOMPARE(FileList::itemText(form->ListView1, 2), QString("/m/a.flac"));
}

void TestForm1::skinPresentOrAbsent() {
    {
        // Kept in its own scope so the unskinned form is destroyed before the skinned one is
        // built.
        auto form = start();
        // Without a skin file SkinFramework1 gets no calls and the window, frames and options keep
        // white backgrounds.
        QVERIFY(form->SkinFramework1.calls().isEmpty());
        QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form->Frame1->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form->Option1->palette().color(QPalette::Window), QColor(Qt::white));

        // As painted: the frames' insides and the option captions' surroundings
        // are the window's white, without a tint of their own.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The grab is in device pixels, so each point is mapped into the window and scaled by the
        // image's device pixel ratio before sampling.
        const QImage shot = form->grab().toImage();
        const QList<QPair<QWidget*, QPoint>> insides = {
            {form->Frame2, {260, 47}},  // below the bitrate box
            {form->Frame2, {6, 30}},    // left of the bitrate box
            {form->Frame1, {505, 60}},  // right of the folder frame
            {form->Frame1, {300, 102}}, // right of the second option's caption
            {form->Frame3, {200, 48}},  // below the folder box
            {form->Option1, {form->Option1->width() - 2, 1}}, // right of its caption
            {form->Option2, {form->Option2->width() - 2, 2}},
        };
        for (const auto& [widget, at] : insides) {
            const QPoint inWindow = widget->mapTo(form.get(), at);
            const QColor seen = shot.pixelColor(inWindow * shot.devicePixelRatio());
            // On failure the message names the widget by object name or class, the point and the
            // colour seen.
            QVERIFY2(seen == QColor(Qt::white),
                     qPrintable(QString("%1 at %2,%3 is %4")
                                    .arg(widget->objectName().isEmpty()
                                             ? widget->metaObject()->className()
                                             : widget->objectName())
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(seen.name())));
        }
    }
    // A skin file at x/o.cjs under the program folder makes start-up call SkinFramework1 in the
    // listed order.
    QDir().mkpath(programFolder + "/x");
    QFile skin(programFolder + "/x/o.cjs");
    QVERIFY(skin.open(QIODevice::WriteOnly));
    skin.write("QPushButton { color: #123456; }");
    skin.close();

    auto form = start();
    QCOMPARE(form->SkinFramework1.calls(), QStringList({"loadSkin", "setOptions", "setEnabled",
                                                        "setApplyToDialogs", "applyWindow"}));
    // The lowest bit of the options must be set.
    QCOMPARE(form->SkinFramework1.options() & 1, 1);
    // The file's text becomes the form's style sheet.
    QCOMPARE(form->styleSheet(), QString("QPushButton { color: #123456; }"));
    // With a skin, window, frame and option backgrounds take the button face colour instead of
    // white.
    const QColor face = form->palette().color(QPalette::Button);
    QCOMPARE(form->palette().color(QPalette::Window), face);
    QCOMPARE(form->Frame3->palette().color(QPalette::Window), face);
    QCOMPARE(form->Option2->palette().color(QPalette::Window), face);
    QVERIFY(env->prompts.errors().isEmpty());
    // Clears the application-wide style sheet so it cannot carry into later cases.
    qApp->setStyleSheet(QString());
}

void TestForm1::homePageVisit_data() {
    QTest::addColumn<double>("draw");
    QTest::addColumn<bool>("opens");
    // Each value is queued as the random draw start-up uses; 0.0601 and 0.0699 open the home page,
    // while 0.0599 just below and 0.07 at the upper end do not, nor do 0.0 and 0.999.
    QTest::newRow("draw 7") << 0.0601 << true;
    QTest::newRow("draw 7, upper edge") << 0.0699 << true;
    QTest::newRow("draw 6") << 0.0599 << false;
    QTest::newRow("draw 8") << 0.07 << false;
    QTest::newRow("draw 1") << 0.0 << false;
    QTest::newRow("draw 100") << 0.999 << false;
}

void TestForm1::homePageVisit() {
    QFETCH(double, draw);
    QFETCH(bool, opens);
    env->prompts.randomAnswers.enqueue(draw);
    auto form = start();
    if (opens) {
        // Opening goes through env->prompts, which records the address.
        QCOMPARE(env->prompts.openedUrls, QList<QUrl>{QUrl(HomePageAddress)});
    } else {
        QVERIFY(env->prompts.openedUrls.isEmpty());
    }
}

void TestForm1::progressBarNeverFails_data() {
    QTest::addColumn<double>("asked");
    QTest::addColumn<int>("shown");
    // Values round half to even and clamp to 0..100: 12.5 gives 12, 13.5 gives 14, 0.5 gives 0,
    // 99.5 gives 100, 190 gives 100, and -5 gives 0.
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("quarter") << 25.0 << 25;
    QTest::newRow("fraction") << 33.4 << 33;
    QTest::newRow("half, even below") << 12.5 << 12;
    QTest::newRow("half, even above") << 13.5 << 14;
    QTest::newRow("one half") << 0.5 << 0;
    QTest::newRow("just above a half") << 12.500001 << 13;
    QTest::newRow("99.5") << 99.5 << 100;
    QTest::newRow("above 100") << 190.0 << 100;
    QTest::newRow("negative") << -5.0 << 0;
    // NaN shows as 0, and 1e300 * 1e300 overflows to positive infinity, shown as 100.
    QTest::newRow("not a number") << std::nan("") << 0;
    QTest::newRow("infinite") << 1e300 * 1e300 << 100;
}

void TestForm1::progressBarNeverFails() {
    QFETCH(double, asked);
    QFETCH(int, shown);
    // The bar is built alone, with no form around it.
    TextProgressBar bar;
    bar.setBarValue(asked);
    QCOMPARE(bar.barValue(), shown);
    // The tests' recording bar shows what the real one shows.
    RecordingProgress recorded;
    recorded.setBarValue(asked);
    QCOMPARE(recorded.barValue(), shown);
    // Bar text is kept apart from the value and read back unchanged.
    bar.setBarText("Processing: a.flac");
    QCOMPARE(bar.text(), QString("Processing: a.flac"));
}

void TestForm1::closingRunsUnload() {
    auto form = start();
    bool unloaded = false;
    // The unload action is replaced after start, so close must call this one.
    form->setUnloadAction([&] { unloaded = true; });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->close();
    QVERIFY(unloaded);
    // Nothing is written at close.
    QCOMPARE(SettingsStore::Read("Option1", "missing"), QString("missing"));
}

void TestForm1::pathsFromTheCommandLineArriveAsADrop() {
    const QString root = env->root() + "/music";
    QDir().mkpath(root + "/Album/Disc 2");
    // Files are created empty; only their names matter here.
    for (const char* name : {"/single.flac", "/Album/a.flac", "/Album/~partial.flac",
                             "/Album/cover.jpg", "/Album/Disc 2/b.flac"}) {
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The program name comes first, then a file and a folder; the parsed action must be Run.
    const CommandLine commandLine =
        CommandLine::parse({"tessarine", root + "/single.flac", root + "/Album"});
    QCOMPARE(int(commandLine.action), int(CommandLine::Action::Run));

    auto form = start();
    // takePaths handles the paths like a drop: the file is listed as given, the folder is walked
    // down into Disc 2, and ~partial.flac is left out while cover.jpg is kept.
    form->takePaths(commandLine.paths);
    QStringList listed;
    // Items count from 1, up to and including itemCount.
    for (int i = 1; i <= FileList::itemCount(form->ListView1); ++i) {
        listed << FileList::itemText(form->ListView1, i);
    }
    QCOMPARE(listed, QStringList({root + "/single.flac", root + "/Album/a.flac",
                                  root + "/Album/cover.jpg", root + "/Album/Disc 2/b.flac"}));
    // No prompt is shown while adding.
    QVERIFY(env->prompts.shown.isEmpty());
}

// Expands to a main that creates the application object and runs every private slot of TestForm1.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"

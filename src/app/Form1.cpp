/*
 * Implements the main window's start-up, persistence and dispatch. Form_Load runs each start-up
 * step inside an ErrorTrap, tagging it with a number, and reads stored settings into the bitrate
 * box, the output folder text and the two option buttons. The change handlers then write each
 * choice back as it changes. The window-interface accessors hand the controls' current values to
 * the conversion and list code, and each button handler passes the window to the subsystem that
 * does the work.
 */
#include "app/Form1.h"

#include "app/Artwork.h"
#include "app/CursorFile.h"
#include "app/FileListView.h"
#include "app/TextProgressBar.h"
#include "app/Twips.h"
#include "common/AppTitle.h"
#include "common/ErrorTrap.h"
#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/SettingsStore.h"
#include "convert/Bitrates.h"
#include "filelist/ClearList.h"
#include "filelist/DialogIntake.h"
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/FolderScan.h"
#include "filelist/SampleFiles.h"
#include "system/AppError.h"
#include "system/MainModule.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUrl>

const QStringList Form1::BitrateTexts = Bitrates::choiceTexts();

namespace {

const QString FormLoadLocation = QStringLiteral("in Marrowby2021/08/31.Form1.Form_Load ");
constexpr int HomePageDraw = 7;
constexpr int ListColumnTwips = 7000;

} // namespace

void Form1::Form_Load() {
    // Every step and test below hands the trap its number, which goes with this location text.
    ErrorTrap trap(this, FormLoadLocation);
    trap.step(100, [&] { LoadSkin(); });
    trap.step(102, [&] {
        setWindowTitle(ProductName);
        setWindowIcon(QIcon(QPixmap::fromImage(Artwork::programIcon(64))));
        SetApplicationTitle(ProductName);
    });
    // The hand pointer is loaded only when its file exists, so handPicture_ stays empty otherwise;
    // an unreadable file makes loadPointer throw inside step 106.
    const QString cursorFile = ProgramFolder::path() + QStringLiteral("/HAND-M.CUR");
    if (trap.test(104, [&] { return Main::PathExists(cursorFile); })) {
        trap.step(106, [&] { handPicture_ = CursorFile::loadPointer(cursorFile); });
    }
    trap.step(108, [&] { OccasionalHomePageVisit(); });
    // Both tests read the stored snapshot afresh, so the sample list is stored at 130 only if it
    // is still empty after 110.
    auto snapshotEmpty = [] { return SettingsStore::Read("Snapshot", "").isEmpty(); };
    if (trap.test(110, snapshotEmpty)) {
        trap.step(110, [&] { SampleFiles::StoreSampleList(); });
    }
    if (trap.test(130, snapshotEmpty)) {
        trap.step(130, [&] { SampleFiles::StoreSampleList(); });
    }
    trap.step(132, [&] { ListView1->addColumn(QStringLiteral("FLAC File(s)")); });
    trap.step(134, [&] { ListView1->setColumnWidthTwips(1, ListColumnTwips); });
    {
        // Filling the list leaves the box's text alone; line 172 sets it.
        const QSignalBlocker quiet(Combo1);
        // Each item added gets its own number, counting up by two from 136: the third text is
        // added as step 140.
        int line = 136;
        for (const QString& text : BitrateTexts) {
            trap.step(line, [&] { Combo1->addItem(text); });
            line += 2;
        }
        // No item is current until step 172 picks one.
        Combo1->setCurrentIndex(-1);
    }
    trap.step(172, [&] {
        // A text that is one of the items makes that item the current one, so
        // the keys and the open list start from it; either way the box's text
        // changes once, and the change handling runs once.
        const QString kbps = SettingsStore::Read("kbps", "128 kbps");
        const int item = Combo1->findText(kbps, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0) {
            Combo1->setCurrentIndex(item);
        } else {
            Combo1->setEditText(kbps);
        }
    });
    // The output folder falls back to the desktop folder when none is stored.
    trap.step(174,
              [&] { Text1->setText(SettingsStore::Read("Output Folder", Main::DesktopFolder())); });
    // Option1 starts selected and Option2 cleared unless the store says otherwise; selecting one
    // runs OptionClick, which writes both back.
    trap.step(176, [&] { setOptionValue(Option1, SettingsStore::ReadTruth("Option1", 1)); });
    trap.step(178, [&] { setOptionValue(Option2, SettingsStore::ReadTruth("Option2", 0)); });
    // Frame3, the output folder controls, is usable only while Option1 is selected.
    if (trap.test(180, [&] { return Option1->isChecked(); })) {
        trap.step(182, [&] { Frame3->setEnabled(true); });
    } else {
        trap.step(184, [&] { Frame3->setEnabled(false); });
    }
}

void Form1::LoadSkin() {
    const QString skinFile = ProgramFolder::path() + QStringLiteral("/x/o.cjs");
    // Without the skin file the window keeps the default look.
    if (!QFileInfo(skinFile).isFile()) {
        return;
    }
    // The window and its labels, option buttons, check boxes and group boxes get the button face
    // colour as their filled background before the skin is applied.
    const QColor buttonFace = palette().color(QPalette::Button);
    auto paintFace = [&](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, buttonFace);
        w->setPalette(p);
        w->setBackgroundRole(QPalette::Window);
        w->setAutoFillBackground(true);
    };
    paintFace(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->inherits("QRadioButton") || child->inherits("QCheckBox") ||
            child->inherits("QGroupBox") || child->inherits("QLabel")) {
            paintFace(child);
        }
    }
    SkinFramework1.loadSkin(skinFile, QString());
    SkinFramework1.setOptions(SkinFramework1.options() | 1);
    SkinFramework1.setEnabled(true);
    SkinFramework1.setApplyToDialogs(true);
    SkinFramework1.applyWindow(this);
}

void Form1::OccasionalHomePageVisit() {
    // With randomUnit in [0, 1), draw runs from 1 to 100, so the home page opens only when the
    // single value HomePageDraw comes up.
    const int draw = static_cast<int>(prompts().randomUnit() * 100) + 1;
    if (draw == HomePageDraw) {
        prompts().openUrl(QUrl(HomePageAddress));
    }
}

// Selecting an option button in code runs its click handling, as a click does;
// clearing one leaves the other as it is.
void Form1::setOptionValue(QRadioButton* option, bool value) {
    if (value) {
        if (!option->isChecked()) {
            option->setChecked(true);
            OptionClick();
        }
        return;
    }
    if (option->isChecked()) {
        QButtonGroup* group = option->group();
        // An exclusive group keeps its checked button checked, so exclusivity is lifted just for
        // the clearing, leaving the group with no selected button.
        group->setExclusive(false);
        option->setChecked(false);
        group->setExclusive(true);
    }
}

// ---- persistence -------------------------------------------------------------

namespace {

// These handlers have no error trap: a write that fails is not reported, and
// the handler goes on.
void storeUntrapped(const QString& key, const QString& text) {
    // Only AppError is caught; any other exception still leaves the handler.
    try {
        SettingsStore::Write(key, text);
    } catch (const AppError&) {
    }
}

} // namespace

// Typing and choosing from the list both store the box's current text.
void Form1::Combo1_Change() {
    storeUntrapped("kbps", Combo1->currentText());
}

void Form1::Combo1_Click() {
    storeUntrapped("kbps", Combo1->currentText());
}

// Option1_Click and Option2_Click do the same.
void Form1::OptionClick() {
    // Both options are stored each time, as "True" or "False", since selecting one clears the
    // other.
    storeUntrapped("Option1", Option1->isChecked() ? "True" : "False");
    storeUntrapped("Option2", Option2->isChecked() ? "True" : "False");
    Frame3->setEnabled(Option1->isChecked());
}

void Form1::Text1_Change() {
    storeUntrapped("Output Folder", Text1->text());
}

// ---- window interfaces ---------------------------------------------------------

QTreeWidget* Form1::fileList() {
    return ListView1;
}

int Form1::itemCount() const {
    return FileList::itemCount(ListView1);
}

QString Form1::itemText(int position) const {
    return FileList::itemText(ListView1, position);
}

Progress& Form1::progress() {
    return *ProgressBar1;
}

bool Form1::option1Selected() const {
    return Option1->isChecked();
}

bool Form1::option2Selected() const {
    return Option2->isChecked();
}

QString Form1::outputFolderText() const {
    return Text1->text();
}

QString Form1::bitrateText() const {
    return Combo1->currentText();
}

void Form1::setOutputFolderText(const QString& text) {
    Text1->setText(text);
}

// ---- closing -------------------------------------------------------------------

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    // With no action set, closing just accepts the event.
    if (unloadAction_) {
        unloadAction_();
    }
}

// ---- buttons -------------------------------------------------------------------

void Form1::takePaths(const QStringList& paths) {
    DropIntake::TakePaths(paths, ListView1, this);
}

void Form1::PushButton1_Click() {
    DialogIntake::PushButton1_Click(*this);
}
void Form1::PushButton2_Click() {
    conversionBatch_.PushButton2_Click(*this);
}
void Form1::PushButton3_Click() {
    FolderScan::PushButton3_Click(*this);
}
void Form1::PushButton4_Click() {
    ClearList::PushButton4_Click(ListView1, *this);
}
void Form1::PushButton5_Click() {
    SampleFiles::PushButton5_Click(*this);
}
void Form1::PushButton7_Click() {
    FolderScan::PushButton7_Click(*this);
}

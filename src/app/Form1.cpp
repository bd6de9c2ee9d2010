#include "Form1.h"

#include "AppTitle.h"
#include "Artwork.h"
#include "ClearList.h"
#include "CursorFile.h"
#include "DialogIntake.h"
#include "DropIntake.h"
#include "ErrorTrap.h"
#include "FileList.h"
#include "FileListView.h"
#include "FolderScan.h"
#include "MainModule.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "SampleFiles.h"
#include "SettingsStore.h"
#include "TextProgressBar.h"
#include "Twips.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

const QStringList Form1::BitrateTexts = {"320 kbps", "256 kbps", "224 kbps", "192 kbps", "160 kbps",
                                         "144 kbps", "128 kbps", "112 kbps", "96 kbps",  "80 kbps",
                                         "64 kbps",  "56 kbps",  "48 kbps",  "40 kbps",  "32 kbps",
                                         "24 kbps",  "16 kbps",  "8 kbps"};

namespace {

const QString FormLoadLocation = QStringLiteral("in Marrowby2021/08/31.Form1.Form_Load ");
const QString ListHint =
    QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                   "right and out of window to reveal full names.");
constexpr int HomePageDraw = 7;
constexpr int ListColumnTwips = 7000;

QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

void paintWhite(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
    w->setBackgroundRole(QPalette::Window); // buttons otherwise fill with their face colour
    w->setAutoFillBackground(true);
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    // A fixed single border: minimize, no maximize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twips(8040), twips(7530));
    setFont(arialBold(9));
    paintWhite(this);
    setMouseTracking(true);
    unloadAction_ = [] {
        // Ends the program at once, even inside a batch's wait; a running tool
        // is left to finish by itself.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    buildControls();
    if (const QScreen* screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

Form1::~Form1() = default;

void Form1::buildControls() {
    const QFont buttonFont = arialBold(11.25);
    auto button = [&](const QString& caption, QWidget* parent, QRect geometry) {
        auto* b = new QPushButton(caption, parent);
        b->setFont(buttonFont);
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::StrongFocus);
        hoverShape_.insert(b, PointerShape::Hand);
        return b;
    };
    auto frame = [&](const QString& caption, QWidget* parent, QRect geometry) {
        auto* f = new QGroupBox(caption, parent);
        f->setGeometry(geometry);
        paintWhite(f);
        hoverShape_.insert(f, PointerShape::Arrow);
        return f;
    };

    ListView1 = new FileListView(*this, ProgramFolder::path() + QStringLiteral("/drag.ico"), this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(120, 120, 7800, 2535));
    ListView1->setToolTip(ListHint);
    ListView1->setDropHandlers(
        [](const QMimeData* data) { return DropIntake::ListView1_OLEDragOver(data); },
        [this](const QMimeData* data) {
            DropIntake::ListView1_OLEDragDrop(data, ListView1, this);
        });

    PushButton1 = button("Add FLAC File(s)", this, twipsRect(120, 2750, 3840, 405));
    PushButton3 = button("Add All FLAC File(s) In Folder", this, twipsRect(4080, 2750, 3840, 405));
    PushButton4 = button("Clear List", this, twipsRect(120, 3260, 3840, 405));
    PushButton5 = button("Load Sample/Example Files", this, twipsRect(4080, 3260, 3840, 405));

    Frame2 = frame("KBPS", this, twipsRect(120, 3710, 7800, 800));
    Combo1 = new QComboBox(Frame2);
    Combo1->setGeometry(twipsRect(240, 300, 7335, 345));
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMaxVisibleItems(BitrateTexts.size());

    Frame1 = frame("Save Option", this, twipsRect(120, 4560, 7800, 1815));
    Option1 = new QRadioButton("Save results to this folder:", Frame1);
    Option1->setGeometry(twipsRect(240, 300, 3615, 255));
    Option1->setChecked(true);
    Frame3 = frame(QString(), Frame1, twipsRect(480, 510, 6840, 810));
    Text1 = new QLineEdit(Frame3);
    Text1->setGeometry(twipsRect(240, 300, 5670, 345));
    PushButton7 = button("...", Frame3, twipsRect(6000, 300, 600, 345));
    Option2 = new QRadioButton("Save results in folder of original file", Frame1);
    Option2->setGeometry(twipsRect(240, 1410, 3615, 255));
    for (QRadioButton* option : {Option1, Option2}) {
        option->setMinimumWidth(option->sizeHint().width());
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
        paintWhite(option);
        hoverShape_.insert(option, PointerShape::Arrow);
    }
    auto* optionGroup = new QButtonGroup(this);
    optionGroup->addButton(Option1);
    optionGroup->addButton(Option2);
    hoverShape_.insert(Text1, PointerShape::Arrow);
    hoverShape_.insert(ListView1, PointerShape::Arrow);
    hoverShape_.insert(ListView1->viewport(), PointerShape::Arrow);

    PushButton2 = button("Start Converting", this, twipsRect(120, 6490, 7800, 405));
    ProgressBar1 = new TextProgressBar(this);
    ProgressBar1->setGeometry(twipsRect(120, 7010, 7800, 405));

    for (QWidget* w : hoverShape_.keys()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connect(Combo1, &QComboBox::editTextChanged, this, [this] { Combo1_Change(); });
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this] { Combo1_Click(); });
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptionClick();
        }
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            OptionClick();
        }
    });
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
}

void Form1::Form_Load() {
    ErrorTrap trap(this, FormLoadLocation);
    trap.step(100, [&] { LoadSkin(); });
    trap.step(102, [&] {
        setWindowTitle(ProductName);
        setWindowIcon(QIcon(QPixmap::fromImage(Artwork::programIcon(64))));
        SetApplicationTitle(ProductName);
    });
    const QString cursorFile = ProgramFolder::path() + QStringLiteral("/HAND-M.CUR");
    if (trap.test(104, [&] { return Main::PathExists(cursorFile); })) {
        trap.step(106, [&] { handPicture_ = CursorFile::load(cursorFile); });
    }
    trap.step(108, [&] { OccasionalHomePageVisit(); });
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
        int line = 136;
        for (const QString& text : BitrateTexts) {
            trap.step(line, [&] { Combo1->addItem(text); });
            line += 2;
        }
        Combo1->setCurrentIndex(-1);
    }
    trap.step(172, [&] { Combo1->setEditText(SettingsStore::Read("kbps", "128 kbps")); });
    trap.step(174,
              [&] { Text1->setText(SettingsStore::Read("Output Folder", Main::DesktopFolder())); });
    trap.step(176, [&] { setOptionValue(Option1, SettingsStore::ReadTruth("Option1", 1)); });
    trap.step(178, [&] { setOptionValue(Option2, SettingsStore::ReadTruth("Option2", 0)); });
    if (trap.test(180, [&] { return Option1->isChecked(); })) {
        trap.step(182, [&] { Frame3->setEnabled(true); });
    } else {
        trap.step(184, [&] { Frame3->setEnabled(false); });
    }
}

void Form1::LoadSkin() {
    const QString skinFile = ProgramFolder::path() + QStringLiteral("/x/o.cjs");
    if (!QFileInfo(skinFile).isFile()) {
        return;
    }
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
    const int draw = static_cast<int>(prompts().randomUnit() * 100) + 1;
    if (draw == HomePageDraw) {
        prompts().openUrl(QUrl(HomePageAddress));
    }
}

// Selecting an option button in code runs its click handling, as a click does;
// clearing one leaves the other as it is.
void Form1::setOptionValue(QRadioButton* option, bool value) {
    if (value) {
        option->setChecked(true);
        return;
    }
    if (option->isChecked()) {
        QButtonGroup* group = option->group();
        group->setExclusive(false);
        option->setChecked(false);
        group->setExclusive(true);
    }
}

// ---- persistence -------------------------------------------------------------

void Form1::Combo1_Change() {
    SettingsStore::Write("kbps", Combo1->currentText());
}

void Form1::Combo1_Click() {
    SettingsStore::Write("kbps", Combo1->currentText());
}

// Option1_Click and Option2_Click do the same.
void Form1::OptionClick() {
    SettingsStore::Write("Option1", Option1->isChecked() ? "True" : "False");
    SettingsStore::Write("Option2", Option2->isChecked() ? "True" : "False");
    Frame3->setEnabled(Option1->isChecked());
}

void Form1::Text1_Change() {
    SettingsStore::Write("Output Folder", Text1->text());
}

// ---- window interfaces ---------------------------------------------------------

QTreeWidget* Form1::fileList() {
    return ListView1;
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

// ---- pointer scheme ------------------------------------------------------------

QCursor Form1::cursorFor(int shape) const {
    switch (shape) {
    case PointerShape::Busy:
        return QCursor(Qt::WaitCursor);
    case PointerShape::Hand:
        return handPicture_ ? *handPicture_ : QCursor(Qt::PointingHandCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

void Form1::setMousePointer(int shape) {
    if (shape != PointerShape::Busy && shape != PointerShape::Hand) {
        shape = PointerShape::Arrow;
    }
    const bool wasBusy = mousePointer_ == PointerShape::Busy;
    mousePointer_ = shape;
    setCursor(cursorFor(shape));
    // The list keeps a pointer of its own while dragging; the busy pointer covers it.
    if (shape == PointerShape::Busy) {
        ListView1->viewport()->setCursor(Qt::WaitCursor);
    } else if (wasBusy) {
        ListView1->viewport()->setCursor(Qt::ArrowCursor);
    }
    // Text boxes keep their text pointer while the window shows the arrow.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (shape == PointerShape::Arrow) {
            edit->setCursor(Qt::IBeamCursor);
        } else {
            edit->setCursor(cursorFor(shape));
        }
    }
}

// The control under the pointer decides: the nearest control with a rule of its own.
void Form1::applyPointerRule(QWidget* under) {
    if (mousePointer_ == PointerShape::Busy) {
        return;
    }
    for (QWidget* w = under; w; w = w->parentWidget()) {
        if (w == this) {
            setMousePointer(PointerShape::Arrow);
            return;
        }
        if (w == Combo1 || w == ProgressBar1) {
            return; // no rule: the shape stays as it was
        }
        const auto rule = hoverShape_.constFind(w);
        if (rule != hoverShape_.constEnd()) {
            setMousePointer(rule.value());
            return;
        }
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    applyPointerRule(childAt(event->position().toPoint()) ? childAt(event->position().toPoint())
                                                          : this);
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        QWidget* under = childAt(widget->mapTo(this, move->position().toPoint()));
        applyPointerRule(under ? under : widget);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- closing -------------------------------------------------------------------

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloadAction_) {
        unloadAction_();
    }
}

// ---- buttons -------------------------------------------------------------------

void Form1::takePaths(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData data;
    data.setUrls(urls);
    DropIntake::ListView1_OLEDragDrop(&data, ListView1, this);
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

// The main window's controls: built once, laid out as designed (in twips), and
// connected to their handlers.
#include "app/Form1.h"

#include "app/FileListView.h"
#include "app/TextProgressBar.h"
#include "app/Twips.h"
#include "common/ProgramFolder.h"
#include "filelist/DropIntake.h"
#include "system/Interruptions.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOption>

#include <algorithm>

namespace {

const QString ListHint =
    QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                   "right and out of window to reveal full names.");

// Returns Arial bold at a fractional point size, with a sans-serif style hint so font matching
// picks a similar face where Arial is missing; the window uses 9 points and the buttons 11.25.
QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// A frame drawn as a plain line round its inside, which shows the frame's own
// background: the platform style tints a frame's inside a shade darker than
// the window.
class PlainFrameStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Only the group-box frame is redrawn; every other primitive keeps the platform look.
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The line starts below the caption, where the style puts it.
        const auto* frame = qobject_cast<const QGroupBox*>(widget);
        // A frame with neither a title nor a check box, like Frame3, gets its line only CaptionGap
        // pixels below its top edge.
        const bool captioned = frame && (frame->isCheckable() || !frame->title().isEmpty());
        const int top = captioned
                            ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                       option->fontMetrics.height()) +
                                  CaptionGap
                            : CaptionGap;
        painter->save();
        // darker(140) divides the colour's brightness by 1.4, so the white window that paintWhite
        // sets gives a grey line of about 182 out of 255.
        painter->setPen(option->palette.color(QPalette::Window).darker(140));
        painter->setBrush(Qt::NoBrush);
        // The -1 on the right and bottom keeps a one-pixel pen inside the rectangle, since
        // drawRect otherwise reaches one pixel past its width and height.
        painter->drawRect(option->rect.adjusted(0, top, -1, -1));
        painter->restore();
    }

private:
    static constexpr int CaptionGap = 3;
};

// An option button whose whole designed rectangle takes the click, not only
// its indicator and caption; keys and focus are the radio button's own.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // The designed rectangle can be wider than the indicator and caption, so a click anywhere in
    // it selects the option.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

void paintWhite(QWidget* w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);
    w->setBackgroundRole(QPalette::Window); // buttons otherwise fill with their face colour
    // Without auto-fill the white Window colour set above would never be painted.
    w->setAutoFillBackground(true);
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    // A fixed single border: minimize, no maximize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The size is given in twips and converted, and it is fixed so the designed positions below
    // always fit.
    setFixedSize(twips(8040), twips(7530));
    setFont(arialBold(9));
    paintWhite(this);
    // Tracking delivers mouseMoveEvent with no button held, which the pointer rules rely on.
    setMouseTracking(true);
    unloadAction_ = [] {
        // Ends the program at once, even inside a batch's wait: the running tool
        // is stopped, and its partial output, any temporary result and the work
        // folder are removed first.
        Interruptions::endProgram(0);
    };
    buildControls();
    // screen() may be null; the window then keeps its default position.
    if (const QScreen* screen = this->screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

Form1::~Form1() = default;

void Form1::buildControls() {
    const QFont buttonFont = arialBold(11.25);
    // Each button also gets the hand pointer rule, and StrongFocus lets it take focus by both Tab
    // and click.
    auto button = [&](const QString& caption, QWidget* parent, QRect geometry) {
        auto* b = new QPushButton(caption, parent);
        b->setFont(buttonFont);
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::StrongFocus);
        hoverShape_.insert(b, PointerShape::Hand);
        return b;
    };
    auto* frameStyle = new PlainFrameStyle;
    // setStyle does not take ownership, so the form owns the one style that all frames share.
    frameStyle->setParent(this);
    auto frame = [&](const QString& caption, QWidget* parent, QRect geometry) {
        auto* f = new QGroupBox(caption, parent);
        f->setStyle(frameStyle);
        f->setGeometry(geometry);
        paintWhite(f);
        // Frames carry an arrow rule, so moving from a button onto a frame's background turns the
        // hand back into an arrow.
        hoverShape_.insert(f, PointerShape::Arrow);
        return f;
    };

    ListView1 = new FileListView(*this, ProgramFolder::path() + QStringLiteral("/drag.ico"), this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(120, 120, 7800, 2535));
    ListView1->setToolTip(ListHint);
    // The first handler decides during the drag whether the data is accepted; the second takes the
    // dropped paths into ListView1.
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
    // Typed text is never added as a list item, so the items stay the fixed bitrate texts.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr); // what is typed stays as typed
    // The popup shows every bitrate text at once, without scrolling.
    Combo1->setMaxVisibleItems(static_cast<int>(BitrateTexts.size()));

    Frame1 = frame("Save Option", this, twipsRect(120, 4560, 7800, 1815));
    Option1 = new OptionButton("Save results to this folder:", Frame1);
    Option1->setGeometry(twipsRect(240, 300, 3615, 255));
    Option1->setChecked(true);
    // Frame3 sits inside Frame1, so its geometry and its children's geometry are relative to their
    // frame.
    Frame3 = frame(QString(), Frame1, twipsRect(480, 510, 6840, 810));
    Text1 = new QLineEdit(Frame3);
    Text1->setGeometry(twipsRect(240, 300, 5670, 345));
    PushButton7 = button("...", Frame3, twipsRect(6000, 300, 600, 345));
    Option2 = new OptionButton("Save results in folder of original file", Frame1);
    Option2->setGeometry(twipsRect(240, 1410, 3615, 255));
    for (QRadioButton* option : {Option1, Option2}) {
        // The caption in this font may be wider than the designed 3615 twips; the option is
        // widened to its size hint but never narrowed below the designed width.
        option->setMinimumWidth(option->sizeHint().width());
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
        paintWhite(option);
        hoverShape_.insert(option, PointerShape::Arrow);
    }
    // A QButtonGroup is exclusive by default, so checking one option unchecks the other.
    auto* optionGroup = new QButtonGroup(this);
    optionGroup->addButton(Option1);
    optionGroup->addButton(Option2);
    hoverShape_.insert(Text1, PointerShape::Arrow);
    hoverShape_.insert(ListView1, PointerShape::Arrow);
    // Mouse moves over the list arrive at its viewport, a separate widget, so it needs its own
    // rule.
    hoverShape_.insert(ListView1->viewport(), PointerShape::Arrow);

    PushButton2 = button("Start Converting", this, twipsRect(120, 6490, 7800, 405));
    ProgressBar1 = new TextProgressBar(this);
    ProgressBar1->setGeometry(twipsRect(120, 7010, 7800, 405));

    // This must run after every hoverShape_ insert: only widgets in the map get tracking and this
    // filter, so Combo1 and ProgressBar1 send no moves here.
    for (QWidget* w : hoverShape_.keys()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connect(Combo1, &QComboBox::editTextChanged, this, [this] { Combo1_Change(); });
    // activated fires only on a user's choice, even when the same item is chosen again, and not
    // when the index is changed in code.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this] { Combo1_Click(); });
    // Every click, also on the option already selected; selecting one in code
    // runs the same handling (setOptionValue).
    connect(Option1, &QRadioButton::clicked, this, [this] { OptionClick(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { OptionClick(); });
    // textChanged also fires when the text is set in code, so loading a stored folder runs
    // Text1_Change too.
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
}

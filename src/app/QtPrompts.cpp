/*
 * Implements Prompts with modal Qt widgets: each dialog method builds its box on the stack, blocks
 * in exec() until the user closes it, and returns the answer. Boxes take their title from
 * applicationTitle(), except the error box, whose title is fixed. report builds its own dialog
 * sized to its text, and the file, folder and URL calls pass straight to QFileDialog and
 * QDesktopServices.
 */
#include "app/QtPrompts.h"

#include "common/AppTitle.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <QRandomGenerator>
#include <QTime>
#include <QUrl>
#include <algorithm>

namespace {

// A function-local static, so it is built on the first draw, and every later draw from any
// QtPrompts continues that one sequence; msecsSinceStartOfDay stays below 86,400,000 and so fits
// quint32.
QRandomGenerator& timeSeededGenerator() {
    // Seeded from the time of day, as a draw at start-up should be.
    static QRandomGenerator generator(
        static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay()));
    return generator;
}

} // namespace

QtPrompts::QtPrompts() = default;

void QtPrompts::message(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, owner);
    box.exec();
}

// Any result other than Yes, such as closing the box with Escape, gives false.
bool QtPrompts::askYesNo(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    return box.exec() == QMessageBox::Yes;
}

void QtPrompts::report(QWidget* owner, const QString& summary, const QString& details) {
    QDialog box(owner);
    box.setWindowTitle(applicationTitle());
    // The layout and every widget below are parented to the stack dialog, so they are deleted with
    // it when the function returns.
    auto* layout = new QVBoxLayout(&box);
    auto* heading = new QLabel(summary, &box);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(heading);
    // The per-file lines: read-only, scrollable, selectable and copyable.
    auto* lines = new QPlainTextEdit(details, &box);
    lines->setObjectName(QStringLiteral("reportLines"));
    lines->setReadOnly(true);
    // No wrapping keeps each text line on one row, which the height estimate below relies on.
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(lines, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);

    // As large as the lines need, within half the screen's height and three
    // quarters of its width; longer lists scroll inside the box.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, sizes are worked out against an 800 by 600 area.
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    lines->ensurePolished();
    const QFontMetrics metrics(lines->font());
    int widest = metrics.horizontalAdvance(summary);
    const QStringList all = details.split(QLatin1Char('\n'));
    for (const QString& line : all) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Space around the text: frame and document margin on both sides, the scroll bar, the layout's
    // side margins and 8 pixels of slack, added to the height too.
    const int chrome = 2 * lines->frameWidth() + 2 * int(lines->document()->documentMargin()) +
                       lines->verticalScrollBar()->sizeHint().width() +
                       layout->contentsMargins().left() + layout->contentsMargins().right() + 8;
    // On a 1920 by 1080 area, text 200 pixels wide plus 40 of chrome gives 240, raised to 360; the
    // cap is 1440.
    const int width = std::clamp(widest + chrome, 360, room.width() * 3 / 4);
    const int textHeight = int(all.size()) * metrics.lineSpacing() + chrome;
    lines->setMinimumHeight(std::min(textHeight, room.height() / 2));
    box.setMaximumHeight(room.height() * 9 / 10);
    box.resize(width, box.sizeHint().height());
    if (!owner) {
        box.move(room.center() - box.rect().center());
    }
    // Focus goes to OK rather than the text area, so Enter closes the box.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

void QtPrompts::errorBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"), text,
                    QMessageBox::Ok, owner);
    box.exec();
}

QStringList QtPrompts::openFiles(QWidget* owner, const QString& title, const QString& filter) {
    // Qt's dialog returns a list of paths of any length, so no selection is ever too large.
    return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString QtPrompts::existingFolder(QWidget* owner, const QString& title,
                                  const QString& startFolder) {
    return QFileDialog::getExistingDirectory(owner, title, startFolder);
}

void QtPrompts::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

double QtPrompts::randomUnit() {
    return timeSeededGenerator().generateDouble();
}

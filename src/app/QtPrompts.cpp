#include "app/QtPrompts.h"

#include "common/AppTitle.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTime>
#include <QUrl>

namespace {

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

bool QtPrompts::askYesNo(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    return box.exec() == QMessageBox::Yes;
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

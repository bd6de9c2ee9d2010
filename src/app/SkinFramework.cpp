/*
 * Each call first appends its own name to calls_, even when it then fails or does nothing, and
 * then stores its value. loadSkin keeps the previous sheet when the file cannot be opened.
 * applyWindow does nothing unless the skin is enabled, a sheet is loaded and a window is given.
 */
#include "app/SkinFramework.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

bool SkinFramework::loadSkin(const QString& path, const QString& section) {
    calls_ << QStringLiteral("loadSkin");
    Q_UNUSED(section)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    styleSheet_ = QString::fromUtf8(file.readAll());
    return true;
}

void SkinFramework::setOptions(int options) {
    calls_ << QStringLiteral("setOptions");
    options_ = options;
}

void SkinFramework::setEnabled(bool on) {
    calls_ << QStringLiteral("setEnabled");
    enabled_ = on;
}

void SkinFramework::setApplyToDialogs(bool on) {
    calls_ << QStringLiteral("setApplyToDialogs");
    applyToDialogs_ = on;
}

void SkinFramework::applyWindow(QWidget* window) {
    calls_ << QStringLiteral("applyWindow");
    if (!enabled_ || styleSheet_.isEmpty() || !window) {
        return;
    }
    window->setStyleSheet(styleSheet_);
    if (options_ & OptionRepolish) {
        window->ensurePolished();
        window->update();
    }
    // Set on the application, the sheet reaches every widget, including boxes that are not
    // children of this window.
    if (applyToDialogs_ && qApp) {
        qApp->setStyleSheet(styleSheet_);
    }
}

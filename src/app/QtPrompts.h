/*
 * The Qt implementation of every Prompts method. main creates one on its stack and installs it
 * with setPrompts before the window is built, so it outlives every prompt the window raises.
 */
#pragma once

#include "common/Prompts.h"

// The real prompts: Qt message boxes and dialogs, QDesktopServices, QRandomGenerator.
class QtPrompts : public Prompts {
public:
    QtPrompts();

    void message(QWidget* owner, const QString& text) override;
    bool askYesNo(QWidget* owner, const QString& text) override;
    void report(QWidget* owner, const QString& summary, const QString& details) override;
    void errorBox(QWidget* owner, const QString& text) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString existingFolder(QWidget* owner, const QString& title,
                           const QString& startFolder) override;
    void openUrl(const QUrl& url) override;
    double randomUnit() override;
};

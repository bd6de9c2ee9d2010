#pragma once

#include "common/Prompts.h"

// The prompts of the program without a window: nobody can answer a question,
// so messages and error reports go to the standard error stream, questions are
// answered No and dialogs come back empty.
class ConsolePrompts : public Prompts {
public:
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

#pragma once

#include "common/Prompts.h"

#include <QString>
#include <QStringList>

// Prompts that never block: messages are recorded, questions are answered No,
// dialogs return what the benchmark set beforehand.
class BenchPrompts : public Prompts {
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

    // Everything shown (messages, questions and error boxes), in order.
    QStringList shown;
    // What the folder dialog answers.
    QString folderAnswer;
};

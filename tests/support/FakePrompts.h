#pragma once

#include "common/Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// A scripted stand-in for every prompt: records what the program showed and
// answers from queues, so no test ever waits on a modal window.
class FakePrompts : public Prompts {
public:
    struct Shown {
        enum Kind { Message, Question, Error, Report } kind;
        QString text;    // a report's summary line
        QString details; // a report's per-file lines
    };

    void message(QWidget* owner, const QString& text) override;
    bool askYesNo(QWidget* owner, const QString& text) override;
    void report(QWidget* owner, const QString& summary, const QString& details) override;
    void errorBox(QWidget* owner, const QString& text) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString existingFolder(QWidget* owner, const QString& title,
                           const QString& startFolder) override;
    void openUrl(const QUrl& url) override;
    double randomUnit() override;

    // Everything shown, in order.
    QList<Shown> shown;
    QStringList messages() const;
    QStringList questions() const;
    QStringList errors() const;
    // Each report as one text: the summary, a blank line, the per-file lines.
    QStringList reports() const;
    // What the batch said at its end: its plain message ("Done.") or its report.
    QStringList closings() const;

    // Scripted answers; an empty queue answers No / cancel / 0.5.
    QQueue<bool> yesNoAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> folderAnswers;
    QQueue<double> randomAnswers;

    // When set, the next openFiles call throws the dialog's "too many files" failure.
    bool openFilesTooLarge = false;

    // Called while a message or question is showing, as a person could act then.
    std::function<void(const QString&)> onShow;

    // The arguments of the dialogs and the URLs opened.
    struct DialogCall {
        QString title;
        QString filterOrStart;
    };
    QList<DialogCall> fileDialogs;
    QList<DialogCall> folderDialogs;
    QList<QUrl> openedUrls;

    void clear();
};

#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class QUrl;

// Everything that would block on a person or reach outside the program: message
// boxes, file and folder dialogs, opening a URL or folder, and the random draw.
// The program uses the real Qt dialogs; tests put a scripted fake in their place.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Plain message box: OK only, no icon, titled with the application title.
    virtual void message(QWidget* owner, const QString& text) = 0;

    // Yes/No question, no icon, titled with the application title. True on Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text) = 0;

    // A closing report: the summary line, then the per-file lines in an area the
    // user can scroll and copy from; OK only, no icon, titled with the application
    // title, never taller than the screen however many lines there are.
    virtual void report(QWidget* owner, const QString& summary, const QString& details) = 0;

    // The "Application Error" box: warning icon, OK only.
    virtual void errorBox(QWidget* owner, const QString& text) = 0;

    // Multi-select open-file dialog. Empty on cancel. May throw AppError 20476
    // when the selection is too large to take.
    virtual QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) = 0;

    // Folder dialog started at startFolder. Empty on cancel.
    virtual QString existingFolder(QWidget* owner, const QString& title,
                                   const QString& startFolder) = 0;

    // Hands a URL (web address or local folder) to the desktop; does not wait.
    virtual void openUrl(const QUrl& url) = 0;

    // A uniform random value in [0, 1), from a generator seeded by the time of day.
    virtual double randomUnit() = 0;
};

// The process-wide prompts in use: the program installs the real ones at
// start-up, a test its scripted fake. Using them before any were installed is
// a programming error and ends the program with a message.
Prompts& prompts();

// Installs the prompts in use; the caller keeps ownership. nullptr uninstalls.
void setPrompts(Prompts* replacement);

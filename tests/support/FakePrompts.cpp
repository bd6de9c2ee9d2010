/*
 * Records every prompt the code under test raises into shown and answers it from the scripted
 * queues, so tests can drive the program without a person. Message, question and report calls
 * append first and then call onShow, so the callback already finds the new entry in shown;
 * errorBox records without calling it. The query methods filter shown by kind, keeping its order,
 * and clear empties the records but leaves queued answers, onShow and openFilesTooLarge as they
 * are.
 */
#include "support/FakePrompts.h"

#include "system/AppError.h"

void FakePrompts::message(QWidget*, const QString& text) {
    shown.append({Shown::Message, text, {}});
    if (onShow) {
        onShow(text);
    }
}

bool FakePrompts::askYesNo(QWidget*, const QString& text) {
    shown.append({Shown::Question, text, {}});
    if (onShow) {
        onShow(text);
    }
    // An empty queue answers No, so an unscripted question declines.
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.dequeue();
}

void FakePrompts::report(QWidget*, const QString& summary, const QString& details) {
    shown.append({Shown::Report, summary, details});
    if (onShow) {
        onShow(summary);
    }
}

void FakePrompts::errorBox(QWidget*, const QString& text) {
    shown.append({Shown::Error, text, {}});
}

QStringList FakePrompts::openFiles(QWidget*, const QString& title, const QString& filter) {
    fileDialogs.append({title, filter});
    // The flag is one-shot: it is cleared before throwing so the next call answers normally, and
    // this dialog is already recorded in fileDialogs.
    if (openFilesTooLarge) {
        openFilesTooLarge = false;
        throw AppError(ErrNo::BufferTooSmall);
    }
    return openFilesAnswers.isEmpty() ? QStringList() : openFilesAnswers.dequeue();
}

QString FakePrompts::existingFolder(QWidget*, const QString& title, const QString& startFolder) {
    folderDialogs.append({title, startFolder});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

void FakePrompts::openUrl(const QUrl& url) {
    openedUrls.append(url);
}

double FakePrompts::randomUnit() {
    return randomAnswers.isEmpty() ? 0.5 : randomAnswers.dequeue();
}

static QStringList textsOf(const QList<FakePrompts::Shown>& shown, FakePrompts::Shown::Kind kind) {
    QStringList texts;
    for (const auto& s : shown) {
        if (s.kind == kind) {
            texts.append(s.text);
        }
    }
    return texts;
}

QStringList FakePrompts::messages() const {
    return textsOf(shown, Shown::Message);
}

QStringList FakePrompts::questions() const {
    return textsOf(shown, Shown::Question);
}

QStringList FakePrompts::errors() const {
    return textsOf(shown, Shown::Error);
}

QStringList FakePrompts::reports() const {
    QStringList texts;
    for (const auto& s : shown) {
        if (s.kind == Shown::Report) {
            texts.append(s.text + QStringLiteral("\n\n") + s.details);
        }
    }
    return texts;
}

// Messages and reports together, in the order they were shown; questions and errors are left out.
QStringList FakePrompts::closings() const {
    QStringList texts;
    for (const auto& s : shown) {
        if (s.kind == Shown::Report) {
            texts.append(s.text + QStringLiteral("\n\n") + s.details);
        } else if (s.kind == Shown::Message) {
            texts.append(s.text);
        }
    }
    return texts;
}

void FakePrompts::clear() {
    shown.clear();
    fileDialogs.clear();
    folderDialogs.clear();
    openedUrls.clear();
}

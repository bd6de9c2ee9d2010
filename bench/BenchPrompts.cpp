/*
 * Implements prompts that never wait for a person. Each message, question, report and error box is
 * appended to shown as one string. Questions answer false, the file dialog returns no files, and
 * the folder dialog returns folderAnswer.
 */
#include "BenchPrompts.h"

void BenchPrompts::message(QWidget*, const QString& text) {
    shown.append(text);
}

bool BenchPrompts::askYesNo(QWidget*, const QString& text) {
    shown.append(text);
    return false;
}

void BenchPrompts::report(QWidget*, const QString& summary, const QString& details) {
    shown.append(summary + QStringLiteral("\n\n") + details);
}

void BenchPrompts::errorBox(QWidget*, const QString& text) {
    shown.append(QStringLiteral("Application Error: ") + text);
}

QStringList BenchPrompts::openFiles(QWidget*, const QString&, const QString&) {
    return {};
}

QString BenchPrompts::existingFolder(QWidget*, const QString&, const QString&) {
    return folderAnswer;
}

void BenchPrompts::openUrl(const QUrl&) {}

double BenchPrompts::randomUnit() {
    // Returns a fixed value, so a caller drawing from it gets the same number on every run.
    return 0.5;
}

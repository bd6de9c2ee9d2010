/*
 * Implements the prompts for running without a window: messages, reports and errors go to standard
 * error with a program prefix, yes/no questions return false, file and folder dialogs return
 * empty, links are not opened, and random numbers come from Qt's global generator.
 */
#include "app/ConsolePrompts.h"

#include <QRandomGenerator>

#include <cstdio>

namespace {

void toStandardError(const QString& text) {
    QString line = text;
    // Windows line breaks become single newlines so each reported line prints once.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "tessarine: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void ConsolePrompts::message(QWidget*, const QString& text) {
    toStandardError(text);
}

bool ConsolePrompts::askYesNo(QWidget*, const QString& text) {
    toStandardError(text + QStringLiteral(" (answered No)"));
    return false;
}

void ConsolePrompts::report(QWidget*, const QString& summary, const QString& details) {
    toStandardError(details.isEmpty() ? summary : summary + QLatin1Char('\n') + details);
}

void ConsolePrompts::errorBox(QWidget*, const QString& text) {
    toStandardError(text);
}

QStringList ConsolePrompts::openFiles(QWidget*, const QString&, const QString&) {
    return {};
}

QString ConsolePrompts::existingFolder(QWidget*, const QString&, const QString&) {
    return {};
}

void ConsolePrompts::openUrl(const QUrl&) {}

double ConsolePrompts::randomUnit() {
    return QRandomGenerator::global()->generateDouble();
}

#pragma once

#include "convert/HeadlessOutcome.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>

// What a batch without a window tells the person or script that started it.
class HeadlessOutput {
public:
    virtual ~HeadlessOutput() = default;
    virtual void begin(int total) = 0;
    virtual void started(const QString& input) = 0;
    virtual void finished(const HeadlessOutcome& outcome) = 0;
    // The last word: `stopReason` is empty when the batch ran to its end.
    virtual void end(const QString& stopReason) = 0;
};

// The console form. On a terminal: one line rewritten in place (files done of
// total, the names being converted, time elapsed and an estimate of the time
// left), and at the end the summary. Otherwise: one line per finished file and
// the summary. The summary names every file that needs attention.
class ConsoleOutput : public HeadlessOutput {
public:
    // `terminalColumns` 0 means the stream is no terminal.
    ConsoleOutput(std::FILE* stream, int terminalColumns);

    void begin(int total) override;
    void started(const QString& input) override;
    void finished(const HeadlessOutcome& outcome) override;
    void end(const QString& stopReason) override;

    // The texts, for the tests.
    static QString fileLine(int done, int total, const HeadlessOutcome& outcome);
    static QString liveLine(int done, int total, const QStringList& running, qint64 elapsedMs,
                            qint64 leftMs, int columns);
    static QString summary(const QList<HeadlessOutcome>& outcomes, int total,
                           const QString& stopReason, qint64 elapsedMs);
    static QString clock(qint64 ms); // "1:05", "1:02:03"

private:
    void drawLiveLine();
    void write(const QString& text);

    std::FILE* stream_;
    int columns_;
    int total_ = 0;
    QStringList running_;
    QList<HeadlessOutcome> outcomes_;
    QElapsedTimer elapsed_;
    QTimer refresh_;
};

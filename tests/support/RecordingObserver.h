#pragma once

#include "convert/FileOutcome.h"
#include "convert/parallel/HeadlessObserver.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What a batch without a window tells, recorded in order instead of written to
// a terminal: the count it began with, every file it started, every outcome,
// its notices and its last word.
class RecordingObserver : public HeadlessObserver {
public:
    void begin(int count) override {
        ++begun;
        total = count;
    }
    void started(const QString& input) override {
        startedInputs.append(input);
        if (onStarted) {
            onStarted(input);
        }
    }
    void finished(const FileOutcome& outcome) override { outcomes.append(outcome); }
    void end(const QString& reason) override {
        ++ended;
        stopReason = reason;
    }
    void notice(const QString& line) override { notices.append(line); }

    int begun = 0;
    int total = -1;
    QStringList startedInputs;
    QList<FileOutcome> outcomes;
    QStringList notices;
    int ended = 0;
    QString stopReason;
    // Called as each file starts, before any tool runs for it.
    std::function<void(const QString&)> onStarted;
};

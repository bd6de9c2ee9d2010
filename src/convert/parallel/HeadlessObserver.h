#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>

// What a batch without a window tells as it goes: the files it starts and
// ends, and its end. The program renders it for the person or script that
// started the batch (app/ConsoleOutput.h); tests record it.
class HeadlessObserver {
public:
    virtual ~HeadlessObserver() = default;
    virtual void begin(int total) = 0;
    virtual void started(const QString& input) = 0;
    virtual void finished(const FileOutcome& outcome) = 0;
    // A stop left these files unstarted (each with the state Stopped); told
    // once, just before end().
    virtual void notStarted(const QList<FileOutcome>& outcomes) { Q_UNUSED(outcomes); }
    // The last word: `stopReason` is empty when the batch ran to its end.
    virtual void end(const QString& stopReason) = 0;
    // A mirror's upkeep of its output tree (Removed, CoverCopied, NotRemoved
    // and their dry-run states): not one of the batch's files, not counted.
    virtual void upkeep(const FileOutcome& outcome) { Q_UNUSED(outcome); }
    // Something the batch says once, before the first file.
    virtual void notice(const QString& line) { Q_UNUSED(line); }
};

#pragma once

#include "convert/FileOutcome.h"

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
    // The last word: `stopReason` is empty when the batch ran to its end.
    virtual void end(const QString& stopReason) = 0;
    // Something the batch says once, before the first file.
    virtual void notice(const QString& line) { Q_UNUSED(line); }
};

#pragma once

#include "convert/FileOutcome.h"
#include "convert/ToolProcess.h"

#include <QList>

class ConversionWindow;

// The "Start Converting" batch: converts every listed file, in list order, with
// ffmpeg and then LAME at the chosen bitrate, in a private work folder
// (system/WorkFolder.h); each result is renamed into place whole
// (convert/PendingResult.h), so no output path ever holds a partial file and an
// older result stays until the new one is complete. The main window owns one and calls
// PushButton2_Click from the button's click; the batch keeps the window alive
// while it works, so the button can be pressed again mid-batch (it then does
// nothing).
class ConversionBatch {
public:
    explicit ConversionBatch(int cycleMs = Runner::DefaultCycleMs) : cycleMs_(cycleMs) {}

    void PushButton2_Click(ConversionWindow& window);

    // True from the first step of a batch to its last.
    bool converting() const { return Converting; }

    // What became of each file of the last batch, in the order recorded: what
    // its closing message words.
    const QList<FileOutcome>& outcomes() const { return outcomes_; }

private:
    struct Run;
    // False when the program began to end during the batch.
    bool convertAll(Run& run);
    // One file: output path, guards, ffmpeg and LAME in a scratch folder of the
    // work folder, then the result renamed into place.
    void convertOne(Run& run, int position);
    static void showClosingMessage(const Run& run);
    static QString workPath(const Run& run);
    // The folder the work folder was made in (TEMP, or the private folder).
    static QString temporaryFolder(const Run& run);

    bool Converting = false;
    int cycleMs_;
    QList<FileOutcome> outcomes_;
};

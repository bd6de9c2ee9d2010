#pragma once

#include "convert/FileOutcome.h"
#include "convert/ToolProcess.h"
#include "convert/ToolProvisioning.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <utility>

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
    // The bytes of a tool program, put in the work folder and run from there.
    using ToolResources = std::function<QByteArray(Tools::Tool)>;

    // `tools` serves tests only (stand-in tools); the program's own are its
    // resources 102 and 103 (Tools::LoadResource).
    explicit ConversionBatch(int cycleMs = Runner::DefaultCycleMs, ToolResources tools = {})
        : cycleMs_(cycleMs), tools_(std::move(tools)) {}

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
    struct Item;
    // One file: output path, guards, ffmpeg and LAME in a scratch folder of the
    // work folder, then the result renamed into place (FinishResult::land).
    void convertOne(Run& run, int position);
    // The output path, the file listed again, the guards (FileGuards::refuse).
    // False when the file goes no further.
    static bool refuseOrClaim(Run& run, Item& item);
    // The result's temporary file, ffmpeg's pass and its verdict
    // (JudgeReading::judge). False when the file goes no further.
    bool readSource(Run& run, Item& item) const;
    // LAME's bitrate step (Bit::changeKBPS). False when the file goes no further.
    bool changeBitrate(Run& run, Item& item) const;
    static void notConverted(Run& run, const Item& item, const QString& reason);
    QByteArray resource(Tools::Tool tool) const;
    static void showClosingMessage(const Run& run);
    static QString workPath(const Run& run);
    // The folder the work folder was made in (TEMP, or the private folder).
    static QString temporaryFolder(const Run& run);

    bool Converting = false;
    int cycleMs_;
    ToolResources tools_;
    QList<FileOutcome> outcomes_;
};

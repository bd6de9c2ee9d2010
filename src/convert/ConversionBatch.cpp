#include "convert/ConversionBatch.h"

#include "common/ErrorTrap.h"
#include "common/Prompts.h"
#include "convert/Bit.h"
#include "convert/ConversionFailures.h"
#include "convert/ConversionWindow.h"
#include "convert/OutputPath.h"
#include "convert/Progress.h"
#include "convert/ShortFilename.h"
#include "convert/ToolProvisioning.h"
#include "system/MainModule.h"

#include <QCoreApplication>
#include <QHash>

namespace {

const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.PushButton2_Click ");

QString ffmpegFailure(int result) {
    if (result < 0) {
        return QStringLiteral("ffmpeg could not be started");
    }
    return QStringLiteral("ffmpeg failed (exit code %1)").arg(result);
}

} // namespace

// What one press of the button works with.
struct ConversionBatch::Run {
    ConversionWindow& window;
    ErrorTrap trap;
    QByteArray ffmpegResource;
    QByteArray lameResource;
    QString inputPath; // keeps its value when reading an item fails (line 122)
    ConversionFailures failures;
    QHash<QString, QString> firstInputOfOutput;
};

void ConversionBatch::PushButton2_Click(ConversionWindow& window) {
    Run run{window, ErrorTrap(window.ownerWidget(), Location), {}, {}, {}, {}, {}};
    ErrorTrap& trap = run.trap;
    if (trap.exitTest(100, [&] { return Converting; })) {
        return;
    }
    trap.step(102, [&] { Converting = true; });
    if (trap.exitTest(104, [&] { return window.itemCount() == 0; })) {
        trap.step(168, [&] { prompts().message(window.ownerWidget(), "No files added."); });
    } else if (trap.exitTest(106, [&] {
                   return !(Main::IsFolder(window.outputFolderText()) || window.option2Selected());
               })) {
        trap.step(166, [&] {
            prompts().message(window.ownerWidget(),
                              "Folder does not exist. Please select another folder.");
        });
    } else if (convertAll(run)) {
        trap.step(164,
                  [&] { prompts().message(window.ownerWidget(), run.failures.closingMessage()); });
    }
    trap.step(170, [&] { Converting = false; });
}

bool ConversionBatch::convertAll(Run& run) {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    using Tools::Tool;
    trap.step(108, [&] { window.setMousePointer(PointerShape::Busy); });
    trap.step(110, [&] { run.ffmpegResource = Tools::LoadResource(Tool::Ffmpeg); });
    trap.step(112, [&] { Tools::Provide(Tool::Ffmpeg, run.ffmpegResource); });
    trap.step(114, [&] { run.lameResource = Tools::LoadResource(Tool::Lame); });
    trap.step(116, [&] { Tools::Provide(Tool::Lame, run.lameResource); });
    // Items added from here on are not converted by this batch.
    int count = 0;
    trap.step(118, [&] { count = window.itemCount(); });
    for (int position = 1; position <= count; ++position) {
        convertOne(run, position);
        if (Runner::applicationIsQuitting()) {
            // The window was closed: end at once. The running tool finishes by itself;
            // the tool files stay for the next batch to check and reuse.
            return false;
        }
    }
    trap.step(154, [&] { Tools::RemoveTools(); });
    trap.step(158, [&] { window.setMousePointer(PointerShape::Arrow); });
    trap.step(160, [&] { window.progress().setBarValue(0); });
    trap.step(162, [&] { window.progress().setBarText(QStringLiteral("Progress Bar")); });
    return true;
}

void ConversionBatch::convertOne(Run& run, int position) {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    Progress* bar = &window.progress();
    using Tools::Tool;

    trap.step(120, [&] { window.setMousePointer(PointerShape::Busy); });
    trap.step(122, [&] { run.inputPath = window.itemText(position); });
    const QString input = run.inputPath;
    if (input.isEmpty()) {
        return; // the first item vanished before it was read: there is nothing to convert
    }
    trap.step(124, [&] { bar->setBarValue(double(position) / window.itemCount() * 100.0); });
    trap.step(126,
              [&] { bar->setBarText(QStringLiteral("Processing: ") + Main::FileNamePart(input)); });
    trap.step(128, [&] { QCoreApplication::processEvents(); });

    // The output choice and the folder text are read afresh for every file.
    QString output;
    if (trap.test(130, [&] { return window.option1Selected(); })) {
        trap.step(132,
                  [&] { output = OutputPath::inChosenFolder(window.outputFolderText(), input); });
    } else if (trap.test(134, [&] { return window.option2Selected(); })) {
        trap.step(136, [&] { output = OutputPath::besideOriginal(input); });
    } else {
        run.failures.add(input, QStringLiteral("no output folder chosen"));
        return;
    }
    if (output.isEmpty()) {
        run.failures.add(input, QStringLiteral("no output path could be made"));
        return;
    }
    if (OutputPath::namesInput(output, input)) {
        run.failures.add(input, QStringLiteral("the output would replace the input file itself"));
        return;
    }
    const QString outputKey = OutputPath::identity(output);
    if (run.firstInputOfOutput.contains(outputKey)) {
        run.failures.add(input, QStringLiteral("same output file as %1, whose result it replaces")
                                    .arg(run.firstInputOfOutput.value(outputKey)));
    } else {
        run.firstInputOfOutput.insert(outputKey, input);
    }

    trap.step(138, [&] { Main::DeleteFileQuietly(output); });
    // The tool file is checked again right before each run: it may have been
    // removed or swapped since the batch began.
    QString ffmpeg;
    trap.step(140, [&] { ffmpeg = Tools::ProvideQuietly(Tool::Ffmpeg, run.ffmpegResource); });
    if (ffmpeg.isEmpty()) {
        run.failures.add(input, QStringLiteral("ffmpeg could not be put in place"));
        return;
    }
    QStringList arguments;
    trap.step(142, [&] { arguments = OutputPath::ffmpegArguments(input, output); });
    int result = -1;
    trap.step(146, [&] {
        result = ShortFilename::RunAndWaitWithProgress(
            ffmpeg, arguments, bar, bar->barText(), bar->barValue(), window.itemCount(), cycleMs_);
    });
    if (Runner::applicationIsQuitting()) {
        return;
    }
    if (result != 0) {
        Main::DeleteFileQuietly(output); // whatever a failed run left is no result
        run.failures.add(input, ffmpegFailure(result));
        return;
    }
    if (!Main::PathExists(output)) {
        run.failures.add(input, QStringLiteral("ffmpeg wrote no output"));
        return;
    }
    QString lame;
    trap.step(148, [&] { lame = Tools::ProvideQuietly(Tool::Lame, run.lameResource); });
    if (lame.isEmpty()) {
        run.failures.add(input, QStringLiteral("LAME could not be put in place"));
        return;
    }
    bool changed = false;
    trap.step(150, [&] { changed = Bit::changeKBPS(output, window, cycleMs_); });
    if (!changed) {
        run.failures.add(
            input, QStringLiteral("the bitrate could not be changed (the MP3 stays at 320 kbps)"));
    }
}

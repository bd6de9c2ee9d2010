#include "convert/ConversionBatch.h"

#include "common/ErrorTrap.h"
#include "common/Prompts.h"
#include "convert/Bit.h"
#include "convert/ConversionFailures.h"
#include "convert/ConversionWindow.h"
#include "convert/OutputPath.h"
#include "convert/PendingResult.h"
#include "convert/Progress.h"
#include "convert/ShortFilename.h"
#include "convert/ToolProvisioning.h"
#include "system/AppError.h"
#include "system/FileIdentity.h"
#include "system/FileTree.h"
#include "system/MainModule.h"
#include "system/PendingFile.h"
#include "system/ToolFolder.h"
#include "system/WorkFolder.h"

#include <QCoreApplication>
#include <QHash>

#include <memory>

namespace {

const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.PushButton2_Click ");

// Less room than this left where a tool wrote, after the tool failed: the disk is full.
constexpr qint64 FullDiskRoom = 64 * 1024;

QString toolFailure(const QString& tool, int result, const QString& wroteIn) {
    if (result < 0) {
        return tool + QStringLiteral(" could not be started");
    }
    if (hasLessRoomThan(wroteIn, FullDiskRoom)) {
        return PendingResult::diskFullReason() + QStringLiteral(" (") + tool +
               QStringLiteral(" writing in ") + wroteIn + QStringLiteral(")");
    }
    return tool + QStringLiteral(" failed (exit code %1)").arg(result);
}

// One file's scratch folder in the work folder, removed with all it holds when
// the file is done, whatever way it ends.
class ScratchFolder {
public:
    explicit ScratchFolder(QString path) : path_(std::move(path)) {}
    ~ScratchFolder() { FileTree::removeTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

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
    // The batch's private folder for the tools and intermediates; none when it
    // could not be made (every file then fails).
    std::unique_ptr<WorkFolder> work;
    // Every input of the batch: no output may replace one.
    OutputPath::InputFiles inputs;
};

void ConversionBatch::PushButton2_Click(ConversionWindow& window) {
    Run run{window, ErrorTrap(window.ownerWidget(), Location), {}, {}, {}, {}, {}, {}, {}};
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
    // The tools go into a work folder of this batch's own, made afresh inside the
    // tool folder; work folders that crashed runs left there are removed first.
    trap.step(112, [&] {
        const QString place = ToolFolder::path();
        WorkFolder::removeAbandoned(place);
        run.work = std::make_unique<WorkFolder>(place);
        Tools::Provide(run.work->path(), Tool::Ffmpeg, run.ffmpegResource);
    });
    trap.step(114, [&] { run.lameResource = Tools::LoadResource(Tool::Lame); });
    trap.step(116, [&] { Tools::Provide(workPath(run), Tool::Lame, run.lameResource); });
    // Items added from here on are not converted by this batch.
    int count = 0;
    trap.step(118, [&] {
        count = window.itemCount();
        for (int position = 1; position <= count; ++position) {
            run.inputs.add(window.itemText(position));
        }
    });
    for (int position = 1; position <= count; ++position) {
        convertOne(run, position);
        if (Runner::applicationIsQuitting()) {
            // The program ends: the running tool was stopped, and the work folder
            // goes with the run.
            return false;
        }
    }
    // The work folder goes, and the tools and intermediates with it.
    trap.step(154, [&] { run.work.reset(); });
    trap.step(158, [&] { window.setMousePointer(PointerShape::Arrow); });
    trap.step(160, [&] { window.progress().setBarValue(0); });
    trap.step(162, [&] { window.progress().setBarText(QStringLiteral("Progress Bar")); });
    return true;
}

QString ConversionBatch::workPath(const Run& run) {
    return run.work ? run.work->path() : QString();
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
    run.inputs.add(input);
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
    // The older result at the output path stays until the new one is complete.
    if (const QString named = run.inputs.inputNamedBy(output); !named.isEmpty()) {
        run.failures.add(input,
                         named == input || OutputPath::namesInput(output, input)
                             ? QStringLiteral("the output would replace the input file itself")
                             : QStringLiteral("the output would replace %1, an input of "
                                              "this batch")
                                   .arg(named));
        return;
    }
    if (isReadOnlyFile(output)) {
        run.failures.add(input, PendingResult::readOnlyReason() + QStringLiteral(": ") + output);
        return;
    }
    const QString outputKey = OutputPath::identity(output);
    if (run.firstInputOfOutput.contains(outputKey)) {
        run.failures.add(input, QStringLiteral("same output file as %1, whose result it replaces")
                                    .arg(run.firstInputOfOutput.value(outputKey)));
    } else {
        run.firstInputOfOutput.insert(outputKey, input);
    }

    // This file's intermediates live in a scratch folder of the work folder:
    // ffmpeg's MP3 and LAME's output, never a file beside the output.
    std::unique_ptr<ScratchFolder> scratch;
    try {
        if (run.work) {
            scratch = std::make_unique<ScratchFolder>(run.work->newScratchFolder());
        }
    } catch (const AppError& error) {
        run.failures.add(
            input, error.number() == ErrNo::DiskFull
                       ? PendingResult::diskFullReason() + QStringLiteral(" (the work folder in ") +
                             Main::FolderPart(workPath(run)) + QStringLiteral(")")
                       : QStringLiteral("no scratch folder could be made in the work folder: ") +
                             error.description());
        return;
    }
    // The tool file is checked again right before each run: it may have been
    // removed or swapped since the batch began.
    QString ffmpeg;
    trap.step(140, [&] {
        ffmpeg = Tools::ProvideQuietly(workPath(run), Tool::Ffmpeg, run.ffmpegResource);
    });
    if (ffmpeg.isEmpty() || !scratch) {
        run.failures.add(input, QStringLiteral("ffmpeg could not be put in place"));
        return;
    }
    const QString converted = scratch->path() + QStringLiteral("/result.mp3");
    QStringList arguments;
    trap.step(142, [&] { arguments = OutputPath::ffmpegArguments(input, converted); });
    int result = -1;
    trap.step(146, [&] {
        result = ShortFilename::RunAndWaitWithProgress(
            ffmpeg, arguments, bar, bar->barText(), bar->barValue(), window.itemCount(), cycleMs_);
    });
    if (Runner::applicationIsQuitting()) {
        return;
    }
    if (result != 0) {
        run.failures.add(input, toolFailure(QStringLiteral("ffmpeg"), result, scratch->path()));
        return;
    }
    if (!Main::PathExists(converted)) {
        run.failures.add(input, QStringLiteral("ffmpeg wrote no output"));
        return;
    }
    QString lame;
    trap.step(148,
              [&] { lame = Tools::ProvideQuietly(workPath(run), Tool::Lame, run.lameResource); });
    if (lame.isEmpty()) {
        run.failures.add(input, QStringLiteral("LAME could not be put in place"));
        return;
    }
    bool changed = false;
    trap.step(150, [&] { changed = Bit::changeKBPS(converted, lame, window, cycleMs_); });
    if (Runner::applicationIsQuitting()) {
        return;
    }
    if (!changed) {
        run.failures.add(input, hasLessRoomThan(scratch->path(), FullDiskRoom)
                                    ? PendingResult::diskFullReason() +
                                          QStringLiteral(" (LAME writing in ") + scratch->path() +
                                          QStringLiteral(")")
                                    : QStringLiteral("the bitrate could not be changed"));
        return;
    }

    PendingResult finished(output, run.work.get());
    if (!finished.write(converted)) {
        run.failures.add(input, finished.reason());
        return;
    }
    // The finished result stands whole under its temporary name beside the output
    // path (finished.temporaryPath()); the older result is still in place. Checks
    // of the result belong here, before the one rename that puts it in place.
    if (!finished.commit()) {
        run.failures.add(input, finished.reason());
    }
}

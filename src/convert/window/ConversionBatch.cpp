#include "convert/window/ConversionBatch.h"

#include "common/ErrorTrap.h"
#include "common/Prompts.h"
#include "convert/FfmpegCommand.h"
#include "convert/FileGuards.h"
#include "convert/FileKey.h"
#include "convert/FinishResult.h"
#include "convert/FlacHeader.h"
#include "convert/JudgeReading.h"
#include "convert/OutputPath.h"
#include "convert/PendingResult.h"
#include "convert/Reasons.h"
#include "convert/ResultCheck.h"
#include "convert/ResultMark.h"
#include "convert/ToolCheck.h"
#include "convert/ToolOutput.h"
#include "convert/ToolProvisioning.h"
#include "convert/WorkPlace.h"
#include "convert/window/Bit.h"
#include "convert/window/ConversionFailures.h"
#include "convert/window/ConversionWindow.h"
#include "convert/window/Progress.h"
#include "convert/window/ShortFilename.h"
#include "system/AppError.h"
#include "system/FileTree.h"
#include "system/MainModule.h"
#include "system/WorkFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <memory>

namespace {

const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.PushButton2_Click ");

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

// The bar's text while a file is worked on.
QString processingText(const QString& input) {
    return QStringLiteral("Processing: ") + Main::FileNamePart(input);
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
    // The batch's private folder for the tools and intermediates, and why it
    // cannot serve (the tool folder cannot be used, a tool cannot start): said
    // once instead of once per file.
    WorkPlace place;
    // Every input of the batch: no output may replace one.
    BatchInputs inputs;
    // LAME in the work folder.
    QString lame;
    // Input file and output path of every file done, so an identical input
    // listed again is not converted again.
    QSet<QString> done;
};

void ConversionBatch::PushButton2_Click(ConversionWindow& window) {
    Run run{window, ErrorTrap(window.ownerWidget(), Location), {}, {}, {}, {}, {}, {}, {}, {}, {}};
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
        trap.step(164, [&] { showClosingMessage(run); });
    }
    outcomes_ = run.failures.outcomes();
    trap.step(170, [&] { Converting = false; });
}

void ConversionBatch::showClosingMessage(const Run& run) {
    QWidget* owner = run.window.ownerWidget();
    if (!run.place.problem().isEmpty()) {
        prompts().message(owner, QStringLiteral("No file was converted. ") + run.place.problem() +
                                     QStringLiteral("."));
    } else if (run.failures.isEmpty()) {
        prompts().message(owner, run.failures.summary());
    } else {
        prompts().report(owner, run.failures.summary(), run.failures.details());
    }
}

bool ConversionBatch::convertAll(Run& run) {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    using Tools::Tool;
    trap.step(108, [&] { window.setMousePointer(PointerShape::Busy); });
    trap.step(110, [&] { run.ffmpegResource = resource(Tool::Ffmpeg); });
    // The tools go into a work folder of this batch's own, made afresh inside the
    // tool folder; work folders that crashed runs left there are removed first.
    // A tool folder that cannot be used is named once, with the reason.
    trap.step(112, [&] { run.place.make(run.ffmpegResource); });
    // A folder on a noexec mount takes the tools but cannot run them: named
    // with what to do, before the first file.
    if (run.place.problem().isEmpty() && !run.place.programsCanRun()) {
        run.place.setProblem(Reasons::toolFolderNoExec(run.place.place()));
    }
    trap.step(114, [&] { run.lameResource = resource(Tool::Lame); });
    if (run.place.problem().isEmpty()) {
        trap.step(116, [&] { run.lame = run.place.provide(Tool::Lame, run.lameResource); });
    }
    // Items added from here on are not converted by this batch.
    int count = 0;
    QString first;
    trap.step(118, [&] {
        count = window.itemCount();
        for (int position = 1; position <= count; ++position) {
            run.inputs.add(FileKey(window.itemText(position)));
        }
        first = count > 0 ? window.itemText(1) : QString();
    });
    // The start checks below take up to a second: the bar shows the first file
    // from now on, as the loop shows it, not the idle text.
    if (!first.isEmpty() && run.place.problem().isEmpty()) {
        window.progress().setBarValue(100.0 / window.itemCount());
        window.progress().setBarText(processingText(first));
    }
    // A tool that cannot start fails alike for every file: tried once, said once
    // (after the count is taken: the tries serve window events).
    run.place.checkStart(QStringLiteral("ffmpeg"), run.place.ffmpeg(),
                         ToolCheck::ffmpegVersionArguments(), cycleMs_);
    run.place.checkStart(QStringLiteral("LAME"), run.lame, ToolCheck::lameVersionArguments(),
                         cycleMs_);
    if (Runner::applicationIsQuitting()) {
        return false;
    }
    for (int position = 1; position <= count && run.place.problem().isEmpty(); ++position) {
        convertOne(run, position);
        if (Runner::applicationIsQuitting()) {
            // The program ends: the running tool was stopped, and the work folder
            // goes with the run.
            return false;
        }
    }
    // The work folder goes, and the tools and intermediates with it.
    trap.step(154, [&] { run.place.release(); });
    trap.step(158, [&] { window.setMousePointer(PointerShape::Arrow); });
    trap.step(160, [&] { window.progress().setBarValue(0); });
    trap.step(162, [&] { window.progress().setBarText(QStringLiteral("Progress Bar")); });
    return true;
}

QByteArray ConversionBatch::resource(Tools::Tool tool) const {
    return tools_ ? tools_(tool) : Tools::LoadResource(tool);
}

QString ConversionBatch::workPath(const Run& run) {
    return run.place.workPath();
}

QString ConversionBatch::temporaryFolder(const Run& run) {
    return run.place.place();
}

// One file between its labelled steps: what the steps hand on to the next.
struct ConversionBatch::Item {
    int position = 0;
    QString input;
    // The output choice and the folder text are read afresh for every file.
    QString output;
    // The input that had this output before (later wins); empty when none.
    QString earlier;
    // This file's intermediates live in a scratch folder of the work folder:
    // ffmpeg's MP3 and LAME's output, never a file beside the output.
    std::unique_ptr<ScratchFolder> scratch;
    std::unique_ptr<PendingResult> finished;
    QString converted; // ffmpeg's MP3 in the scratch folder, changed by LAME in place
    FlacHeader::Format format;
    ResultCheck::AudioReading source;
    qint64 sourceBytes = 0;
    // The check compares the result with the bitrate text the bitrate step
    // reads next (nothing runs in between that could change it).
    QString bitrateText;
};

void ConversionBatch::notConverted(Run& run, const Item& item, const QString& reason) {
    // What became of the file, recorded once; the closing message words it.
    run.failures.record({item.input, item.output, FileOutcome::State::NotConverted, reason});
}

void ConversionBatch::convertOne(Run& run, int position) {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    Progress* bar = &window.progress();

    Item item;
    item.position = position;
    trap.step(120, [&] { window.setMousePointer(PointerShape::Busy); });
    trap.step(122, [&] { run.inputPath = window.itemText(position); });
    item.input = run.inputPath;
    if (item.input.isEmpty()) {
        return; // the first item vanished before it was read: there is nothing to convert
    }
    trap.step(124, [&] { bar->setBarValue(double(position) / window.itemCount() * 100.0); });
    trap.step(126, [&] { bar->setBarText(processingText(item.input)); });
    trap.step(128, [&] { QCoreApplication::processEvents(); });
    if (!refuseOrClaim(run, item) || !readSource(run, item) || Runner::applicationIsQuitting() ||
        !changeBitrate(run, item) || Runner::applicationIsQuitting()) {
        return;
    }
    const FileOutcome landed = FinishResult::land(
        {item.input, item.output, item.converted, item.source, item.sourceBytes,
         ResultCheck::askedByText(item.bitrateText),
         ResultMark::made(item.format.md5, ResultCheck::askedByText(item.bitrateText).kbps, -1)},
        *item.finished);
    run.failures.record(landed);
    if (landed.state != FileOutcome::State::NotConverted && !item.earlier.isEmpty() &&
        item.earlier != item.input) {
        run.failures.record({item.earlier, item.output, FileOutcome::State::NotConverted,
                             FileGuards::laterWins(item.input)});
    }
}

bool ConversionBatch::refuseOrClaim(Run& run, Item& item) {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    if (trap.test(130, [&] { return window.option1Selected(); })) {
        trap.step(132, [&] {
            item.output = OutputPath::inChosenFolder(window.outputFolderText(), item.input);
        });
    } else if (trap.test(134, [&] { return window.option2Selected(); })) {
        trap.step(136, [&] { item.output = OutputPath::besideOriginal(item.input); });
    } else {
        run.failures.countFile();
        notConverted(run, item, QStringLiteral("no output folder chosen"));
        return false;
    }
    // Each path is read once for the item: every guard asks the same keys.
    const FileKey input(item.input);
    const FileKey output(item.output);
    run.inputs.add(input);
    // The same input file listed again, to the same output: it is done already.
    // (The output is keyed by its path: its file may be made by this batch.)
    const QString doneKey = input.key() + QLatin1Char('>') + output.text();
    if (run.done.contains(doneKey)) {
        return false;
    }
    run.done.insert(doneKey);
    run.failures.countFile();
    if (item.output.isEmpty()) {
        notConverted(run, item, QStringLiteral("no output path could be made"));
        return false;
    }
    // The older result at the output path stays until the new one is
    // complete; a file gone, behind a folder closed to this user, or no
    // regular file (a FIFO a tool would wait on) is named before any tool runs.
    if (const QString why = FileGuards::refuse(input, output, &run.inputs, FileGuards::Rules());
        !why.isEmpty()) {
        notConverted(run, item, why);
        return false;
    }
    // Another input whose result has the same name: this one's result replaces
    // it (later wins).
    item.earlier = run.firstInputOfOutput.value(output.text());
    if (item.earlier.isEmpty()) {
        run.firstInputOfOutput.insert(output.text(), item.input);
    }
    return true;
}

bool ConversionBatch::readSource(Run& run, Item& item) const {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    Progress* bar = &window.progress();
    try {
        if (run.place.work() != nullptr) {
            item.scratch = std::make_unique<ScratchFolder>(run.place.work()->newScratchFolder());
        }
    } catch (const AppError& error) {
        notConverted(run, item, Reasons::noScratchFolder(error, workPath(run)));
        return false;
    }
    // The result's temporary file is made before any work, so an output folder
    // that cannot take it is found first.
    item.finished = std::make_unique<PendingResult>(item.output, run.place.work());
    if (!item.finished->open()) {
        notConverted(run, item, item.finished->reason());
        return false;
    }
    // The tool file is checked again right before each run: it may have been
    // removed or swapped since the batch began.
    QString ffmpeg;
    trap.step(140, [&] {
        ffmpeg = Tools::ProvideQuietly(workPath(run), Tools::Tool::Ffmpeg, run.ffmpegResource);
    });
    if (ffmpeg.isEmpty() || !item.scratch) {
        notConverted(run, item, QStringLiteral("ffmpeg could not be put in place"));
        return false;
    }
    item.converted = item.scratch->path() + QStringLiteral("/result.mp3");
    // The one pass that reads the source also checks it, as its own test tool
    // would: every frame's checksum, the length and the MD5 its header declares.
    item.format = FlacHeader::read(item.input);
    QStringList arguments;
    trap.step(142, [&] {
        arguments = FfmpegCommand::withReading(
            FfmpegCommand::ffmpegArguments(item.input, item.converted), item.format);
    });
    int result = -1;
    ToolOutput errors;
    QByteArray report;
    trap.step(146, [&] {
        result = ShortFilename::RunAndWaitWithProgress(ffmpeg, arguments, bar, bar->barText(),
                                                       bar->barValue(), window.itemCount(),
                                                       cycleMs_, &errors, &report);
    });
    if (Runner::applicationIsQuitting()) {
        return false;
    }
    item.source = FfmpegCommand::parseDecodeOutput(errors.lines(), result < 0 ? 0 : result, report);
    ResultCheck::expectDeclared(item.source, item.format);
    if (result < 0) {
        item.source.exitCode = -1;
    }
    item.sourceBytes = QFileInfo(item.input).size();
    // A damaged source is named before any more work is done on it.
    const JudgeReading::Verdict reading =
        JudgeReading::judge({QStringLiteral("ffmpeg"), result, errors.lines(), item.input,
                             item.converted, item.scratch->path(), temporaryFolder(run)},
                            item.source, item.sourceBytes, Main::PathExists(item.converted));
    if (!reading.clean()) {
        notConverted(run, item, reading.reason);
        return false;
    }
    return true;
}

bool ConversionBatch::changeBitrate(Run& run, Item& item) const {
    ErrorTrap& trap = run.trap;
    ConversionWindow& window = run.window;
    QString lame;
    trap.step(148, [&] {
        lame = Tools::ProvideQuietly(workPath(run), Tools::Tool::Lame, run.lameResource);
    });
    if (lame.isEmpty()) {
        notConverted(run, item, QStringLiteral("LAME could not be put in place"));
        return false;
    }
    trap.step(150, [&] { item.bitrateText = window.bitrateText(); });
    bool changed = false;
    ToolOutput lameErrors;
    trap.step(150, [&] {
        changed = Bit::changeKBPS(item.converted, lame, window, cycleMs_, &lameErrors);
    });
    if (Runner::applicationIsQuitting()) {
        return false;
    }
    // The bitrate step's runner ends on the idle text; the file is not done
    // until it is checked and in place.
    window.progress().setBarText(processingText(item.input));
    if (changed) {
        return true;
    }
    Reasons::ToolRun ran;
    ran.tool = QStringLiteral("LAME");
    ran.wroteIn = item.scratch->path();
    ran.temporaryFolder = temporaryFolder(run);
    QString why = Reasons::fullDiskOf(ran);
    if (why.isEmpty()) {
        why = Bit::whyNotChanged(item.bitrateText);
    }
    if (const QString last = Reasons::lastErrorLine(lameErrors.lines()); !last.isEmpty()) {
        why += QStringLiteral(" (LAME: ") + last + QStringLiteral(")");
    }
    notConverted(run, item, why);
    return false;
}

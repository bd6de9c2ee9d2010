#include "convert/window/ConversionBatch.h"

#include "common/ErrorTrap.h"
#include "common/Prompts.h"
#include "convert/FileGuards.h"
#include "convert/Mp3Facts.h"
#include "convert/OutputPath.h"
#include "convert/PendingResult.h"
#include "convert/Reasons.h"
#include "convert/ResultCheck.h"
#include "convert/ResultMark.h"
#include "convert/ResultTags.h"
#include "convert/SingleEncode.h"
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
#include "system/FileIdentity.h"
#include "system/FileTree.h"
#include "system/MainModule.h"
#include "system/PendingFile.h"
#include "system/ToolFolder.h"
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
    OutputPath::InputFiles inputs;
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
    trap.step(110, [&] { run.ffmpegResource = Tools::LoadResource(Tool::Ffmpeg); });
    // The tools go into a work folder of this batch's own, made afresh inside the
    // tool folder; work folders that crashed runs left there are removed first.
    // A tool folder that cannot be used is named once, with the reason.
    trap.step(112, [&] { run.place.make(run.ffmpegResource); });
    // A folder on a noexec mount takes the tools but cannot run them: named
    // with what to do, before the first file.
    if (run.place.problem().isEmpty() && !run.place.programsCanRun()) {
        run.place.setProblem(Reasons::toolFolderNoExec(run.place.place()));
    }
    trap.step(114, [&] { run.lameResource = Tools::LoadResource(Tool::Lame); });
    if (run.place.problem().isEmpty()) {
        trap.step(116, [&] { run.lame = run.place.provide(Tool::Lame, run.lameResource); });
    }
    // Items added from here on are not converted by this batch.
    int count = 0;
    QString first;
    trap.step(118, [&] {
        count = window.itemCount();
        for (int position = 1; position <= count; ++position) {
            run.inputs.add(window.itemText(position));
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

QString ConversionBatch::workPath(const Run& run) {
    return run.place.workPath();
}

QString ConversionBatch::temporaryFolder(const Run& run) {
    return run.place.place();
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
    trap.step(126, [&] { bar->setBarText(processingText(input)); });
    trap.step(128, [&] { QCoreApplication::processEvents(); });

    // The output choice and the folder text are read afresh for every file.
    QString output;
    // What became of the file, recorded once; the closing message words it.
    const auto notConverted = [&](const QString& reason) {
        run.failures.record({input, output, FileOutcome::State::NotConverted, reason});
    };
    if (trap.test(130, [&] { return window.option1Selected(); })) {
        trap.step(132,
                  [&] { output = OutputPath::inChosenFolder(window.outputFolderText(), input); });
    } else if (trap.test(134, [&] { return window.option2Selected(); })) {
        trap.step(136, [&] { output = OutputPath::besideOriginal(input); });
    } else {
        run.failures.countFile();
        notConverted(QStringLiteral("no output folder chosen"));
        return;
    }
    // The same input file listed again, to the same output: it is done already.
    // (The output is keyed by its path: its file may be made by this batch.)
    const QString outputKey = OutputPath::identity(output);
    const QString doneKey = OutputPath::fileKey(input) + QLatin1Char('>') + outputKey;
    if (run.done.contains(doneKey)) {
        return;
    }
    run.done.insert(doneKey);
    run.failures.countFile();
    if (output.isEmpty()) {
        notConverted(QStringLiteral("no output path could be made"));
        return;
    }
    // The older result at the output path stays until the new one is complete.
    if (const QString named = run.inputs.inputNamedBy(output); !named.isEmpty()) {
        notConverted(FileGuards::replacesInput(named, named == input ||
                                                          OutputPath::namesInput(output, input)));
        return;
    }
    // A file gone, or behind a folder closed to this user, is named before any
    // tool runs on it; a FIFO, a device or a socket is never handed to a tool,
    // which would wait on it.
    if (const QString why = FileGuards::unreachable(input); !why.isEmpty()) {
        notConverted(why);
        return;
    }
    if (const QString why = FileGuards::notRegular(input, output); !why.isEmpty()) {
        notConverted(why);
        return;
    }
    if (const QString why = FileGuards::readOnlyResult(output); !why.isEmpty()) {
        notConverted(why);
        return;
    }
    // Another input whose result has the same name: this one's result replaces
    // it (later wins).
    const QString earlier = run.firstInputOfOutput.value(outputKey);
    if (earlier.isEmpty()) {
        run.firstInputOfOutput.insert(outputKey, input);
    }

    // This file's intermediates live in a scratch folder of the work folder:
    // ffmpeg's MP3 and LAME's output, never a file beside the output.
    std::unique_ptr<ScratchFolder> scratch;
    try {
        if (run.place.work() != nullptr) {
            scratch = std::make_unique<ScratchFolder>(run.place.work()->newScratchFolder());
        }
    } catch (const AppError& error) {
        notConverted(Reasons::noScratchFolder(error, workPath(run)));
        return;
    }
    // The result's temporary file is made before any work, so an output folder
    // that cannot take it is found first.
    PendingResult finished(output, run.place.work());
    if (!finished.open()) {
        notConverted(finished.reason());
        return;
    }
    // The tool file is checked again right before each run: it may have been
    // removed or swapped since the batch began.
    QString ffmpeg;
    trap.step(140, [&] {
        ffmpeg = Tools::ProvideQuietly(workPath(run), Tool::Ffmpeg, run.ffmpegResource);
    });
    if (ffmpeg.isEmpty() || !scratch) {
        notConverted(QStringLiteral("ffmpeg could not be put in place"));
        return;
    }
    const QString converted = scratch->path() + QStringLiteral("/result.mp3");
    // The one pass that reads the source also checks it, as its own test tool
    // would: every frame's checksum, the length and the MD5 its header declares.
    const SingleEncode::SourceFormat format = SingleEncode::readFlacFormat(input);
    QStringList arguments;
    trap.step(142, [&] {
        arguments = ResultCheck::withReading(OutputPath::ffmpegArguments(input, converted), format);
    });
    int result = -1;
    ToolOutput ffmpegErrors;
    QByteArray ffmpegReport;
    trap.step(146, [&] {
        result = ShortFilename::RunAndWaitWithProgress(ffmpeg, arguments, bar, bar->barText(),
                                                       bar->barValue(), window.itemCount(),
                                                       cycleMs_, &ffmpegErrors, &ffmpegReport);
    });
    if (Runner::applicationIsQuitting()) {
        return;
    }
    ResultCheck::AudioReading source =
        ResultCheck::parseDecodeOutput(ffmpegErrors.lines(), result < 0 ? 0 : result, ffmpegReport);
    ResultCheck::expectDeclared(source, format);
    if (result < 0) {
        source.exitCode = -1;
    }
    const qint64 sourceBytes = QFileInfo(input).size();
    if (result != 0 || !Main::PathExists(converted)) {
        // The tool's own words for what is not about the audio (no permission,
        // a full disk); what the source holds is told as the check tells it.
        const Reasons::ToolRun ran{QStringLiteral("ffmpeg"),
                                   result,
                                   ffmpegErrors.lines(),
                                   input,
                                   converted,
                                   scratch->path(),
                                   temporaryFolder(run)};
        const Reasons::ToolCause known = result > 0 ? Reasons::causeOf(ran) : Reasons::ToolCause();
        const ResultCheck::Verdict ofSource = ResultCheck::judgeSource(source, sourceBytes);
        if (result > 0 && (known.isEmpty() || known.aboutSourceAudio) &&
            ofSource.state == ResultCheck::State::NotConverted) {
            notConverted(ofSource.reason);
        } else if (result != 0) {
            notConverted(Reasons::toolFailure(ran));
        } else {
            notConverted(QStringLiteral("ffmpeg wrote no output"));
        }
        return;
    }
    // A damaged source is named before any more work is done on it.
    if (const ResultCheck::Verdict ofSource = ResultCheck::judgeSource(source, sourceBytes);
        ofSource.state == ResultCheck::State::NotConverted) {
        notConverted(ofSource.reason);
        return;
    }
    QString lame;
    trap.step(148,
              [&] { lame = Tools::ProvideQuietly(workPath(run), Tool::Lame, run.lameResource); });
    if (lame.isEmpty()) {
        notConverted(QStringLiteral("LAME could not be put in place"));
        return;
    }
    // The check compares the result with the bitrate text the bitrate step reads
    // next (nothing runs in between that could change it).
    QString bitrateText;
    trap.step(150, [&] { bitrateText = window.bitrateText(); });
    bool changed = false;
    ToolOutput lameErrors;
    trap.step(150,
              [&] { changed = Bit::changeKBPS(converted, lame, window, cycleMs_, &lameErrors); });
    if (Runner::applicationIsQuitting()) {
        return;
    }
    // The bitrate step's runner ends on the idle text; the file is not done
    // until it is checked and in place.
    bar->setBarText(processingText(input));
    if (!changed) {
        Reasons::ToolRun ran;
        ran.tool = QStringLiteral("LAME");
        ran.wroteIn = scratch->path();
        ran.temporaryFolder = temporaryFolder(run);
        QString why = Reasons::fullDiskOf(ran);
        if (why.isEmpty()) {
            why = Bit::whyNotChanged(bitrateText);
        }
        if (const QString last = Reasons::lastErrorLine(lameErrors.lines()); !last.isEmpty()) {
            why += QStringLiteral(" (LAME: ") + last + QStringLiteral(")");
        }
        notConverted(why);
        return;
    }

    // The encoders wrote audio only: the result gets the source's tags and
    // pictures before it is checked, and the mark of what it was made from and how.
    const ResultMark mark =
        ResultMark::made(format.md5, ResultCheck::askedByText(bitrateText).kbps, -1);
    const ResultTags::Written tags = ResultTags::copy(input, converted, mark);
    if (!tags.failure.isEmpty()) {
        notConverted(tags.failure);
        return;
    }
    // The finished MP3 is checked against the source and the bitrate asked
    // before it may take the output's name: the source as the ffmpeg pass read
    // it, the result from its own headers.
    const ResultCheck::Verdict verdict = ResultCheck::judge(
        source, sourceBytes, ResultCheck::readingOfMp3(Mp3Facts::read(converted)),
        ResultCheck::askedByText(bitrateText));
    if (verdict.state == ResultCheck::State::NotConverted) {
        notConverted(verdict.reason);
        return;
    }
    if (!finished.fill(converted)) {
        notConverted(finished.reason());
        return;
    }
    // The finished result stands whole under its temporary name beside the output
    // path; the older result is still in place until this one rename.
    if (!finished.commit()) {
        notConverted(finished.reason());
        return;
    }
    FileOutcome landed{input, output,
                       verdict.state == ResultCheck::State::NotAsAsked
                           ? FileOutcome::State::NotAsAsked
                           : FileOutcome::State::Converted,
                       verdict.reason};
    landed.noteTagsNotKept(tags.notKept);
    run.failures.record(landed);
    if (!earlier.isEmpty() && earlier != input) {
        run.failures.record(
            {earlier, output, FileOutcome::State::NotConverted, FileGuards::laterWins(input)});
    }
}

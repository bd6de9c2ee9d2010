// The conversion batch with the real tools: what it converts, where results go,
// what it refuses, and how it reports the files that did not convert.
#include "common/ErrorTrap.h"
#include "convert/FfmpegCommand.h"
#include "convert/FileKey.h"
#include "convert/OutputPath.h"
#include "convert/ToolProvisioning.h"
#include "convert/parallel/HeadlessBatch.h"
#include "convert/parallel/HeadlessObserver.h"
#include "convert/parallel/HeadlessPlan.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QTimer>

#include <QtTest>

#include <sys/stat.h>

using FlacFixtures::bytesOf;
using FlacFixtures::entriesOf;

namespace {

const QString Location = QStringLiteral("in Marrowby2021/08/31.Form1.PushButton2_Click ");
const QString FolderMissing =
    QStringLiteral("Folder does not exist. Please select another folder.");
constexpr int FastCycleMs = 10;

// Checks that the file is an MP3 at exactly the bitrate, with the fixture's tags.
void verifyMp3(const QString& path, qint64 bitsPerSecond, const QString& title) {
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    const auto probe = FlacFixtures::probe(path);
    QCOMPARE(probe.format, QString("mp3"));
    QCOMPARE(probe.codec, QString("mp3"));
    QCOMPARE(probe.bitRate, bitsPerSecond);
    QCOMPARE(probe.tags.value("title"), title);
    QCOMPARE(probe.tags.value("artist"), QString("Tone Artist"));
    QCOMPARE(probe.tags.value("album"), QString("Tone Album"));
}

} // namespace

class TestConversion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void outputPaths_data();
    void outputPaths();
    void emptyListSaysNoFilesAdded();
    void chosenFolderThatIsNoFolderIsRefused_data();
    void chosenFolderThatIsNoFolderIsRefused();
    void convertsIntoTheChosenFolder_data();
    void convertsIntoTheChosenFolder();
    void convertsBesideTheOriginalsWhateverTheFolderText();
    void barShowsEachFilesShareAndName();
    void barShowsTheFirstFileWhileTheToolsAreTried();
    void secondPressDuringABatchDoesNothing();
    void itemsAddedDuringABatchAreNotConverted();
    void itemsRemovedDuringABatchAreReportedAtLine122();
    void pipeAsSourceIsNamed();
    void bitrateBeyondTheStepSaysWhy_data();
    void bitrateBeyondTheStepSaysWhy();
    void neitherOptionChosenIsReported();
    void plantedToolsAreReplacedBeforeTheyRun();
    void toolFolderThatCannotHoldToolsFailsEveryFile_data();
    void toolFolderThatCannotHoldToolsFailsEveryFile();
    void toolFolderOnNoexecMountNamedWithWhatToDo();
    void nothingIsLost_data();
    void nothingIsLost();
    void standInToolsFaultsAreNamed_data();
    void standInToolsFaultsAreNamed();
    void headerThatUndercountsItsFramesIsConvertedWhole();
    void bothBatchesGuardInOneOrder();

private:
    // Mounts a small tmpfs at the folder; false (the case is skipped) where the
    // test may not mount.
    bool mountSmallDisk(const QString& folder, const QString& size, const QString& flags = {});
    QString toolFolder() const { return env_->root() + "/tools"; }
    QString in(const QString& relative) const { return env_->root() + "/in/" + relative; }
    QString flac(const QString& relative, const QString& title = "Tone Title") const {
        QString path = in(relative);
        [&] { QVERIFY(FlacFixtures::makeFlac(path, 440, 1.0, title)); }();
        return path;
    }
    void verifyIdleAfterBatch(const ConversionBatch& batch) const;

    QScopedPointer<TestEnvironment> env_;
    QScopedPointer<FakeConversionWindow> window_;
    QStringList mounted_;
};

void TestConversion::init() {
    env_.reset(new TestEnvironment);
    window_.reset(new FakeConversionWindow);
    QVERIFY(QDir().mkpath(toolFolder()));
    qputenv("TEMP", QFile::encodeName(toolFolder()));
    window_->folderText = env_->root() + "/out";
    QVERIFY(QDir().mkpath(window_->folderText));
}

void TestConversion::cleanup() {
    for (const QString& folder : std::as_const(mounted_)) {
        QProcess::execute("umount", {folder});
    }
    mounted_.clear();
    window_.reset();
    env_.reset();
    qunsetenv("TEMP");
}

// After a batch: the work folder (tools and intermediates) gone, nothing
// temporary beside the results, the bar and pointer back at rest.
void TestConversion::verifyIdleAfterBatch(const ConversionBatch& batch) const {
    QVERIFY(!batch.converting());
    QCOMPARE(entriesOf(toolFolder()), QStringList());
    for (const QString& name : entriesOf(env_->root() + "/out")) {
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
    }
    QCOMPARE(window_->bar.barValue(), 0);
    QCOMPARE(window_->bar.barText(), QString("Progress Bar"));
    QVERIFY(window_->pointerTrail.contains(PointerShape::Busy));
    QCOMPARE(window_->pointer, PointerShape::Arrow);
}

void TestConversion::outputPaths_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<QString>("inChosenFolder");
    QTest::addColumn<QString>("besideOriginal");
    QTest::newRow("plain") << "/r/Track 01.flac"
                           << "/o"
                           << "/o/Track 01.mp3"
                           << "/r/Track 01.mp3";
    QTest::newRow("trailing / on the folder") << "/r/a.flac"
                                              << "/o/"
                                              << "/o/a.mp3"
                                              << "/r/a.mp3";
    QTest::newRow("doubled separators") << "//r//x/a.flac"
                                        << "//o//p/"
                                        << "/o/p/a.mp3"
                                        << "/r/x/a.mp3";
    QTest::newRow("inner dots") << "/r/a.b.flac"
                                << "/o"
                                << "/o/a.b.mp3"
                                << "/r/a.b.mp3";
    QTest::newRow("no extension") << "/x/song"
                                  << "/o"
                                  << "/o/song.mp3"
                                  << "/x/song.mp3";
    QTest::newRow("only an extension") << "/x/.flac"
                                       << "/o"
                                       << "/o/.flac.mp3"
                                       << "/x/.flac.mp3";
}

void TestConversion::outputPaths() {
    QFETCH(QString, input);
    QFETCH(QString, folderText);
    QFETCH(QString, inChosenFolder);
    QFETCH(QString, besideOriginal);
    QCOMPARE(OutputPath::inChosenFolder(folderText, input), inChosenFolder);
    QCOMPARE(OutputPath::besideOriginal(input), besideOriginal);
    QVERIFY(FileKey(besideOriginal).sameFile(FileKey(besideOriginal)));
    QVERIFY(!FileKey(besideOriginal).sameFile(FileKey(input)));
    const QStringList ffmpeg = FfmpegCommand::ffmpegArguments(input, besideOriginal);
    QCOMPARE(ffmpeg, QStringList({"-nostdin", "-i", "file:" + input, "-vn", "-map_metadata", "-1",
                                  "-id3v2_version", "0", "-f", "mp3", "-b:a", "320k",
                                  "file:" + besideOriginal}));
}

void TestConversion::emptyListSaysNoFilesAdded() {
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);
    QCOMPARE(env_->prompts.messages(), QStringList{"No files added."});
    QCOMPARE(env_->prompts.shown.size(), 1);
    QVERIFY(!batch.converting());
    QVERIFY(window_->pointerTrail.isEmpty());
    QCOMPARE(entriesOf(toolFolder()), QStringList());
}

void TestConversion::chosenFolderThatIsNoFolderIsRefused_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("a file") << "in/a.flac";
    QTest::newRow("empty text") << "";
}

void TestConversion::chosenFolderThatIsNoFolderIsRefused() {
    QFETCH(QString, folder);
    window_->addFiles({flac("a.flac")});
    window_->folderText = folder.isEmpty() ? QString() : env_->root() + "/" + folder;
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);
    QCOMPARE(env_->prompts.messages(), QStringList{FolderMissing});
    QCOMPARE(env_->prompts.shown.size(), 1);
    QVERIFY(!batch.converting());
    QCOMPARE(entriesOf(toolFolder()), QStringList());
    QVERIFY(!QFileInfo::exists(in("a.mp3")));
}

void TestConversion::convertsIntoTheChosenFolder_data() {
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<qint64>("bitsPerSecond");
    QTest::addColumn<QString>("folderSuffix");
    QTest::newRow("64 kbps") << "64 kbps" << qint64(64000) << "";
    QTest::newRow("128 kbps, folder text ends in /") << "128 kbps" << qint64(128000) << "/";
    QTest::newRow("320 kbps") << "320 kbps" << qint64(320000) << "";
}

void TestConversion::convertsIntoTheChosenFolder() {
    QFETCH(QString, bitrate);
    QFETCH(qint64, bitsPerSecond);
    QFETCH(QString, folderSuffix);
    // Names a command line would mangle: blanks, quotes, a leading dash, other scripts.
    const QString out = env_->root() + "/-out \"dir\" ü";
    QVERIFY(QDir().mkpath(out));
    window_->addFiles({flac("-dash folder/Track 01.flac", "First"),
                       flac("it's \"quoted\"/a.b.flac", "Second 'two'"),
                       flac("Ünïcødé 音楽/Ελληνικά.flac", "Τρίτο")});
    window_->folderText = out + folderSuffix;
    window_->bitrate = bitrate;

    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    QCOMPARE(env_->prompts.errors(), QStringList());
    verifyMp3(out + "/Track 01.mp3", bitsPerSecond, "First");
    verifyMp3(out + "/a.b.mp3", bitsPerSecond, "Second 'two'");
    verifyMp3(out + "/Ελληνικά.mp3", bitsPerSecond, "Τρίτο");
    QCOMPARE(entriesOf(out).size(), 3);
    verifyIdleAfterBatch(batch);
    QCOMPARE(window_->items.size(), 3); // the list keeps its items
}

void TestConversion::convertsBesideTheOriginalsWhateverTheFolderText() {
    window_->option1 = false;
    window_->option2 = true;
    window_->folderText = "/no/such/folder";
    window_->bitrate = "96 kbps";
    window_->addFiles({flac("one/first.flac"), flac("two/song")});

    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    verifyMp3(in("one/first.mp3"), 96000, "Tone Title");
    verifyMp3(in("two/song.mp3"), 96000, "Tone Title");
    verifyIdleAfterBatch(batch);
}

void TestConversion::barShowsEachFilesShareAndName() {
    window_->addFiles({flac("a.flac"), flac("b.flac")});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    // Each file's share of 100, then the bar at rest. A tool that runs long (on a
    // busy machine) lets the bar creep meanwhile, always below the share to come.
    QList<int> shares;
    for (const int value : window_->bar.values) {
        if (value % 50 == 0) {
            shares << value;
        } else {
            QVERIFY2(value > (shares.isEmpty() ? 0 : shares.last()) &&
                         value < shares.size() * 50 + 50,
                     qPrintable(QString::number(value)));
        }
    }
    QCOMPARE(shares, QList<int>({50, 100, 0}));
    // Each file's name; the ffmpeg runner is handed that text, so it ends on it,
    // and the LAME runner counts, then ends on "Progress Bar"; the name again
    // while the result is checked and put in place, and the idle text at the end.
    // A runner that waits long adds its count to the name meanwhile
    // ("Processing: a.flac, Please wait.. 3"), and then shows the name again.
    QStringList steps;
    for (const QString& text : window_->bar.texts) {
        if (!text.contains("Please wait.. ") && (steps.isEmpty() || steps.last() != text)) {
            steps << text;
        }
    }
    QCOMPARE(steps, QStringList({"Processing: a.flac", "Progress Bar", "Processing: a.flac",
                                 "Processing: b.flac", "Progress Bar", "Processing: b.flac",
                                 "Progress Bar"}));
    QVERIFY(window_->bar.texts.contains("Please wait.. 1"));
    verifyIdleAfterBatch(batch);
}

// The tools are tried before the first file (up to a second on a busy
// machine): the window, served meanwhile, shows the first file's share and
// name from then on, never the idle text.
void TestConversion::barShowsTheFirstFileWhileTheToolsAreTried() {
    window_->addFiles({flac("a.flac"), flac("b.flac"), flac("c.flac"), flac("d.flac")});
    ConversionBatch batch(FastCycleMs);
    QString firstText;
    int firstValue = -1;
    bool workFolderMade = false;
    // Runs at the batch's first serving of window events.
    QTimer::singleShot(0, [&] {
        firstText = window_->bar.barText();
        firstValue = window_->bar.barValue();
        workFolderMade = !entriesOf(toolFolder()).isEmpty();
    });
    batch.PushButton2_Click(*window_);

    QVERIFY(workFolderMade); // the tools were in place: the batch had begun
    QCOMPARE(firstText, QString("Processing: a.flac"));
    QCOMPARE(firstValue, 25);
    QCOMPARE(window_->bar.texts.first(), QString("Processing: a.flac"));
    QCOMPARE(window_->bar.values.first(), 25);
    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    verifyIdleAfterBatch(batch);
}

void TestConversion::secondPressDuringABatchDoesNothing() {
    window_->addFiles({flac("a.flac")});
    ConversionBatch batch(FastCycleMs);
    bool convertingMidBatch = false;
    qsizetype shownAfterSecondPress = -1;
    QTimer::singleShot(0, [&] {
        convertingMidBatch = batch.converting();
        batch.PushButton2_Click(*window_);
        shownAfterSecondPress = env_->prompts.shown.size();
    });
    batch.PushButton2_Click(*window_);

    QVERIFY(convertingMidBatch);
    QCOMPARE(shownAfterSecondPress, qsizetype(0));
    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    verifyMp3(env_->root() + "/out/a.mp3", 128000, "Tone Title");
    verifyIdleAfterBatch(batch);
}

void TestConversion::itemsAddedDuringABatchAreNotConverted() {
    window_->addFiles({flac("a.flac")});
    const QString late = flac("late.flac");
    QTimer::singleShot(0, [&] { window_->addFiles({late}); });
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    QVERIFY(QFileInfo::exists(env_->root() + "/out/a.mp3"));
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/late.mp3"));
    QCOMPARE(window_->items.size(), 2);
}

void TestConversion::itemsRemovedDuringABatchAreReportedAtLine122() {
    const QString first = flac("a.flac");
    window_->addFiles({first, flac("b.flac")});
    // Cleared while the first file is worked on (its bitrate step counts).
    window_->bar.onText = [&](const QString& text) {
        if (text == "Please wait.. 1") {
            window_->items.clear();
        }
    };
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    // Position 2 is gone: the report names line 122 and the first file, still the
    // input, is the same file to the same output, done already: no second run,
    // no line for it.
    QCOMPARE(env_->prompts.errors(),
             QStringList{ErrorTrap::errorText("Subscript out of range", Location, 122)});
    QCOMPARE(env_->prompts.closings(), QStringList{"Done."});
    verifyMp3(env_->root() + "/out/a.mp3", 128000, "Tone Title");
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/b.mp3"));
    verifyIdleAfterBatch(batch);
}

void TestConversion::pipeAsSourceIsNamed() {
    // A pipe named like a FLAC file: no writer ever comes, and its size is 0.
    const QString pipe = in("pipe.flac");
    QVERIFY(QDir().mkpath(in("")));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    window_->addFiles({pipe, flac("good.flac")});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 1 of 2 files converted; 1 needs attention.\n\n" + pipe +
                         ": not converted: not a regular file"});
    QCOMPARE(entriesOf(env_->root() + "/out"), QStringList{"good.mp3"});
    verifyIdleAfterBatch(batch);
}

void TestConversion::bitrateBeyondTheStepSaysWhy_data() {
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("number");
    QTest::newRow("40000 kbps") << "40000 kbps"
                                << "40000";
    QTest::newRow("one below the step's lowest") << "-32769"
                                                 << "-32769";
}

void TestConversion::bitrateBeyondTheStepSaysWhy() {
    QFETCH(QString, bitrate);
    QFETCH(QString, number);
    window_->bitrate = bitrate;
    window_->addFiles({flac("a.flac")});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    // The bitrate step reports its overflow at its line 118, as it always did;
    // the closing message then says why the file was not converted.
    QCOMPARE(env_->prompts.errors(),
             QStringList{
                 ErrorTrap::errorText("Overflow", "in Marrowby2021/08/31.Bit.changeKBPS ", 118)});
    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 0 of 1 file converted; 1 needs attention.\n\n" + in("a.flac") +
                         ": not converted: the bitrate could not be changed (" + number +
                         " kbps does not fit: the bitrate step takes numbers from -32768 to "
                         "32767, and MP3 bitrates go up to 320 kbps)"});
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/a.mp3"));
    verifyIdleAfterBatch(batch);
}

void TestConversion::neitherOptionChosenIsReported() {
    window_->option1 = false;
    window_->option2 = false;
    const QString input = flac("a.flac");
    window_->addFiles({input});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 0 of 1 file converted; 1 needs attention.\n\n" + input +
                         ": not converted: no output folder chosen"});
    QCOMPARE(entriesOf(env_->root() + "/out"), QStringList());
    QCOMPARE(entriesOf(in("")), QStringList{"a.flac"});
    verifyIdleAfterBatch(batch);
}

void TestConversion::plantedToolsAreReplacedBeforeTheyRun() {
    // Stand-ins at the names tools once had in the tool folder, that would
    // "succeed" without converting anything: never run, never touched.
    const QString marker = env_->root() + "/planted tool ran";
    for (const QString name : {"ffmpeg", "lame"}) {
        QFile tool(toolFolder() + "/" + name);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(QString("#!/bin/sh\ntouch '%1'\nexit 0\n").arg(marker).toUtf8());
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    window_->addFiles({flac("a.flac")});
    window_->bitrate = "64 kbps";
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});
    verifyMp3(env_->root() + "/out/a.mp3", 64000, "Tone Title");
    QCOMPARE(entriesOf(toolFolder()), QStringList({"ffmpeg", "lame"}));
    QVERIFY(bytesOf(toolFolder() + "/lame").startsWith("#!/bin/sh\ntouch"));
    QFile::remove(toolFolder() + "/ffmpeg");
    QFile::remove(toolFolder() + "/lame");
    verifyIdleAfterBatch(batch);
}

namespace {

// What `tessarine --convert`'s engine tells, kept.
class RecordingObserver : public HeadlessObserver {
public:
    void begin(int) override {}
    void started(const QString&) override {}
    void finished(const FileOutcome& outcome) override { outcomes.append(outcome); }
    void end(const QString&) override {}
    QList<FileOutcome> outcomes;
};

} // namespace

// A TEMP that cannot serve: named once, with the folder and the cause, before
// any file, in the same sentence by the window and by `tessarine --convert`.
void TestConversion::toolFolderThatCannotHoldToolsFailsEveryFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << "missing"
                             << "it does not exist";
    QTest::newRow("writable by all without the sticky bit")
        << "shared"
        << "other users can replace what is written there";
}

void TestConversion::toolFolderThatCannotHoldToolsFailsEveryFile() {
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    const QString temp = env_->root() + "/the tool folder";
    if (kind == "shared") {
        QVERIFY(QDir().mkpath(temp));
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 0777), 0);
    }
    qputenv("TEMP", QFile::encodeName(temp));
    const QString sentence = "The tool folder " + temp + " cannot be used: " + cause;
    const QString input = flac("a.flac");
    window_->addFiles({input});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(), QStringList{"No file was converted. " + sentence + "."});
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/a.mp3"));
    QVERIFY(!batch.converting());

    // `tessarine --convert` encodes a FLAC source in the program, without the
    // tool folder; a source only ffmpeg reads (a WAV file) meets the sentence.
    const QString wav = in("b.wav");
    QCOMPARE(FlacFixtures::runTool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                              "sine=frequency=440:duration=1", wav})
                 .exitCode,
             0);
    RecordingObserver observer;
    HeadlessBatch headless(HeadlessBatch::Options{}, observer);
    QCOMPARE(headless.run({{input, env_->root() + "/out/a.mp3", {}},
                           {wav, env_->root() + "/out/b.mp3", {}}}),
             1);
    QCOMPARE(observer.outcomes.size(), 2);
    QCOMPARE(observer.outcomes.at(0).state, FileOutcome::State::Converted);
    QVERIFY(QFileInfo::exists(env_->root() + "/out/a.mp3"));
    QCOMPARE(observer.outcomes.at(1).state, FileOutcome::State::NotConverted);
    QCOMPARE(observer.outcomes.at(1).reason, sentence);
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/b.mp3"));
    if (kind == "shared") {
        QCOMPARE(entriesOf(temp), QStringList());
    }
}

// A TEMP where programs cannot run (a noexec mount): found before the first
// file, named once with the cause and what to do.
void TestConversion::toolFolderOnNoexecMountNamedWithWhatToDo() {
    const QString temp = env_->root() + "/noexec";
    if (!mountSmallDisk(temp, "64m", "noexec")) {
        QSKIP("a noexec tmpfs cannot be mounted here (needs root and mount)");
    }
    qputenv("TEMP", QFile::encodeName(temp));
    window_->addFiles({flac("a.flac")});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);
    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(),
             QStringList{"No file was converted. The tool folder " + temp +
                         " cannot be used: programs cannot run there (its file system is "
                         "mounted noexec); set TEMP to a folder on another file system."});
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/a.mp3"));
    QCOMPARE(entriesOf(temp), QStringList());
}

bool TestConversion::mountSmallDisk(const QString& folder, const QString& size,
                                    const QString& flags) {
    QDir().mkpath(folder);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    const QString options =
        "size=" + size + ",mode=0700" + (flags.isEmpty() ? QString() : "," + flags);
    mount.start("mount", {"-t", "tmpfs", "-o", options, "tmpfs", folder});
    mount.waitForFinished(-1);
    if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        return false;
    }
    mounted_.prepend(folder);
    return true;
}

void TestConversion::nothingIsLost_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("links planted at the names a batch once wrote in TEMP") << "planted";
}

// One table through the real batch: whatever happens to a file, no source, no
// input, no older result and no file the batch was not asked to write is lost
// or changed, nothing partial or temporary is left, and the reason is named.
void TestConversion::nothingIsLost() {
    QFETCH(QString, kind);
    const QString out = env_->root() + "/out";
    const QString victim = env_->root() + "/victim.txt";
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("a file of the user's that no batch was asked to write");
    victimFile.close();
    QStringList expectedResults; // names in the output folder holding a new result

    if (kind == "planted") {
        for (const QString name : {"ffmpeg", "lame", "song_128 kbps.mp3", "song.mp3"}) {
            QVERIFY(QFile::link(victim, toolFolder() + "/" + name));
        }
        window_->addFiles({flac("song.flac")});
        expectedResults << "song.mp3";
    }
    QMap<QString, QByteArray> before;
    for (const QString& folder : {in(""), out}) {
        for (const QString& name : entriesOf(folder)) {
            before.insert(folder + "/" + name, bytesOf(folder + "/" + name));
        }
    }
    const QMap<QString, QString> links = [&] {
        QMap<QString, QString> found;
        for (const QString& name : entriesOf(toolFolder())) {
            found.insert(name, QFileInfo(toolFolder() + "/" + name).symLinkTarget());
        }
        return found;
    }();

    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    // The closing message: every file converted.
    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(), QStringList{"Done."});
    // Every source, input and older result as it was, unless a new result took its name.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!expectedResults.contains(QFileInfo(it.key()).fileName()) ||
            !it.key().startsWith(out)) {
            QVERIFY2(bytesOf(it.key()) == it.value(), qPrintable(it.key()));
        }
    }
    QCOMPARE(bytesOf(victim), QByteArray("a file of the user's that no batch was asked to write"));
    for (const QString& name : expectedResults) {
        verifyMp3(out + "/" + name, 128000, "Tone Title");
    }
    // Nothing temporary beside the results, no work folder in the tool folder,
    // and what others left there untouched.
    for (const QString& name : entriesOf(out)) {
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
    }
    QStringList linksAfter;
    for (const QString& name : entriesOf(toolFolder())) {
        QCOMPARE(QFileInfo(toolFolder() + "/" + name).symLinkTarget(), links.value(name));
        linksAfter << name;
    }
    QCOMPARE(linksAfter, QStringList(links.keys()));
    QVERIFY(!batch.converting());
}

void TestConversion::standInToolsFaultsAreNamed_data() {
    QTest::addColumn<bool>("lame");      // the stand-in is LAME (else ffmpeg)
    QTest::addColumn<QString>("script"); // its whole program
    QTest::addColumn<QString>("reason"); // the file's words after "not converted: ", a pattern
    // Both stand-ins answer the version check before the first file with 0.
    QTest::newRow("LAME writes no MP3: the older result keeps its bytes")
        << true
        << "#!/bin/sh\n"
           "for last; do :; done\n"
           "[ \"$1\" = --version ] && exit 0\n"
           "printf 'no audio here' > \"$last\"\n"
        << QRegularExpression::escape(
               "the tags could not be written to the result (it cannot be opened as an MP3 file)");
    // A clean MP3 at the bitrate asked, of the first 0.3 s alone.
    QTest::newRow("LAME writes a short result: the older result keeps its bytes")
        << true
        << "#!/bin/sh\n"
           "[ \"$1\" = --version ] && exit 0\n"
           "shift 5\n"
           "exec ffmpeg -nostdin -v error -y -i \"file:$1\" -t 0.3 -b:a 128k -f mp3 \"file:$2\"\n"
        << QRegularExpression::escape("the result lasts 0:00.3, the source 0:01.0");
    // A result whose frames are cut off after its header.
    QTest::newRow("LAME writes a result cut short: the older result keeps its bytes")
        << true
        << "#!/bin/sh\n"
           "[ \"$1\" = --version ] && exit 0\n"
           "shift 5\n"
           "head -c 2000 \"$1\" > \"$2\"\n"
        << QRegularExpression::escape("the result lasts 0:00.0, the source 0:01.0");
    QTest::newRow("ffmpeg exits 0 without writing its output")
        << false << "#!/bin/sh\nexit 0\n"
        << QRegularExpression::escape("ffmpeg wrote no output");
    // ffmpeg ends with 0 when only writing its trailer failed: the disk's
    // fault, not the source's.
    QTest::newRow("ffmpeg exits 0 after a write error")
        << false
        << "#!/bin/sh\n"
           "[ \"$2\" = -version ] && exit 0\n"
           "for a; do case \"$a\" in file:*/result.mp3) out=\"${a#file:}\";; esac; done\n"
           "printf 'partial' > \"$out\"\n"
           "echo '[mp3 @ 0x1] [error] Error writing trailer of result.mp3: No space left on "
           "device' >&2\n"
        << "the disk is full \\(/.+\\)";
}

// The window's batch with one of its tools stood in for: whatever the tool
// does wrong, nothing that failed reaches the output path, an older result
// there keeps its bytes, and the file is named with the cause.
void TestConversion::standInToolsFaultsAreNamed() {
    QFETCH(bool, lame);
    QFETCH(QString, script);
    QFETCH(QString, reason);
    const Tools::Tool standIn = lame ? Tools::Tool::Lame : Tools::Tool::Ffmpeg;
    const QString result = env_->root() + "/out/a.mp3";
    const QByteArray older("an older result of the user's");
    if (lame) {
        QFile file(result);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(older);
    }
    window_->addFiles({flac("a.flac")});
    ConversionBatch batch(FastCycleMs, [&](Tools::Tool tool) {
        return tool == standIn ? script.toUtf8() : Tools::LoadResource(tool);
    });
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.errors(), QStringList());
    const QStringList closings = env_->prompts.closings();
    QCOMPARE(closings.size(), 1);
    const QString head =
        "Done. 0 of 1 file converted; 1 needs attention.\n\n" + in("a.flac") + ": not converted: ";
    QVERIFY2(closings.first().startsWith(head), qPrintable(closings.first()));
    const QString said = closings.first().mid(head.size());
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(reason)).match(said).hasMatch(),
             qPrintable(said));
    if (lame) {
        QCOMPARE(bytesOf(result), older);
    } else {
        QVERIFY(!QFileInfo::exists(result));
    }
    verifyIdleAfterBatch(batch);
}

// A FLAC whose STREAMINFO states half the samples its frames hold, every
// frame's checksum good and its MD5 that of all the audio (its own test tool
// passes it): the decoded count is the truth, and the whole audio converted.
void TestConversion::headerThatUndercountsItsFramesIsConvertedWhole() {
    const QString source = in("long.flac");
    QVERIFY(FlacFixtures::makeFlac(source, 440, 20.0));
    {
        // STREAMINFO's total samples: the low 36 bits of the 8 bytes at
        // offset 18 (after "fLaC", the block header and 10 bytes of sizes).
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(4), QByteArray("fLaC"));
        quint64 field = 0;
        for (int i = 18; i < 26; ++i) {
            field = (field << 8) | quint8(bytes.at(i));
        }
        const quint64 mask = (quint64(1) << 36) - 1;
        QCOMPARE(field & mask, quint64(20 * 44100));
        field = (field & ~mask) | quint64(10 * 44100);
        for (int i = 25; i >= 18; --i, field >>= 8) {
            bytes[i] = char(field & 0xff);
        }
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    const FlacFixtures::ToolRun test = FlacFixtures::runTool("flac", {"-t", "-s", source});
    QVERIFY2(test.exitCode == 0, qPrintable(test.output));
    const FlacFixtures::ToolRun stated =
        FlacFixtures::runTool("metaflac", {"--show-total-samples", source});
    QCOMPARE(stated.output.trimmed(), QString("441000"));
    window_->addFiles({source});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(), QStringList{"Done."});
    const QString result = env_->root() + "/out/long.mp3";
    verifyMp3(result, 128000, "Tone Title");
    const FlacFixtures::ToolRun length =
        FlacFixtures::runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "csv=p=0", "file:" + result});
    QVERIFY2(std::abs(length.output.trimmed().toDouble() - 20.0) < 0.1, qPrintable(length.output));
    verifyIdleAfterBatch(batch);
}

// The guards run in one order in both batches: a file that is gone, whose
// output names another input, is named as gone by each; the input its output
// would have replaced is named as replacing itself.
void TestConversion::bothBatchesGuardInOneOrder() {
    const QString mp3 = in("x.mp3");
    const QString gone = in("x.flac");
    {
        QVERIFY(QDir().mkpath(in("")));
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("an input of the batch");
    }
    const QMap<QString, QString> expected{{mp3, "the output would replace the input file itself"},
                                          {gone, "the file is missing"}};

    window_->option1 = false;
    window_->option2 = true;
    window_->addFiles({mp3, gone});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);
    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 0 of 2 files converted; 2 need attention.\n\n" + mp3 +
                         ": not converted: " + expected.value(mp3) + "\n" + gone +
                         ": not converted: " + expected.value(gone)});

    RecordingObserver observer;
    HeadlessBatch headless(HeadlessBatch::Options{}, observer);
    HeadlessPlan::Destination beside;
    beside.beside = true;
    QCOMPARE(headless.run(HeadlessPlan::items({{mp3, {}}, {gone, {}}}, beside)), 1);
    QMap<QString, QString> said;
    for (const FileOutcome& outcome : std::as_const(observer.outcomes)) {
        QCOMPARE(outcome.state, FileOutcome::State::NotConverted);
        said.insert(outcome.input, outcome.reason);
    }
    QCOMPARE(said, expected);
    QCOMPARE(bytesOf(mp3), QByteArray("an input of the batch"));
}

QTEST_MAIN(TestConversion)
#include "test_conversion.moc"

// The conversion batch with the real tools: what it converts, where results go,
// what it refuses, and how it reports the files that did not convert.
#include "common/ErrorTrap.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputPath.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"

#include <QTimer>
#include <QtTest>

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
    void secondPressDuringABatchDoesNothing();
    void itemsAddedDuringABatchAreNotConverted();
    void itemsRemovedDuringABatchAreReportedAtLine122();
    void outputThatNamesTheInputIsSkipped();
    void corruptFlacIsReportedAndTheOthersConvert();
    void twoInputsWithOneOutputAreReported();
    void neitherOptionChosenIsReported();
    void plantedToolsAreReplacedBeforeTheyRun();
    void toolFolderThatCannotHoldToolsFailsEveryFile();

private:
    QString toolFolder() const { return env_->root() + "/tools"; }
    QString in(const QString& relative) const { return env_->root() + "/in/" + relative; }
    QString flac(const QString& relative, const QString& title = "Tone Title") const {
        const QString path = in(relative);
        [&] { QVERIFY(FlacFixtures::makeFlac(path, 440, 1.0, title)); }();
        return path;
    }
    void verifyIdleAfterBatch(const ConversionBatch& batch) const;

    QScopedPointer<TestEnvironment> env_;
    QScopedPointer<FakeConversionWindow> window_;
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
    QVERIFY(OutputPath::namesInput(besideOriginal, besideOriginal));
    QVERIFY(!OutputPath::namesInput(besideOriginal, input));
    const QStringList ffmpeg = OutputPath::ffmpegArguments(input, besideOriginal);
    QCOMPARE(ffmpeg, QStringList({"-nostdin", "-i", "file:" + input, "-f", "mp3", "-b:a", "320k",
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
    // Cleared while the first file is worked on.
    window_->bar.onText = [&](const QString& text) {
        if (text.startsWith("Processing: a.flac")) {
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

void TestConversion::outputThatNamesTheInputIsSkipped() {
    // An MP3 in the list, converted beside itself, would be its own output.
    const QString mp3 = in("dropped/song.mp3");
    QVERIFY(QDir().mkpath(in("dropped")));
    const auto made = FlacFixtures::runTool(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-i", flac("dropped/src.flac"), mp3});
    QCOMPARE(made.exitCode, 0);
    const QByteArray before = bytesOf(mp3);
    window_->option1 = false;
    window_->option2 = true;
    window_->addFiles({mp3, in("dropped/src.flac")});

    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(bytesOf(mp3), before);
    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 1 of 2 files converted; 1 needs attention.\n\n" + mp3 +
                         ": not converted: the output would replace the input file itself"});
    verifyMp3(in("dropped/src.mp3"), 128000, "Tone Title");
    verifyIdleAfterBatch(batch);
}

void TestConversion::corruptFlacIsReportedAndTheOthersConvert() {
    const QString bad = in("bad.flac");
    QVERIFY(FlacFixtures::makeCorruptFlac(bad));
    // An older result of the bad file's name stays when no new one comes.
    const QString oldResult = env_->root() + "/out/bad.mp3";
    QVERIFY(QFile::copy(in("bad.flac"), oldResult));
    const QByteArray oldBytes = bytesOf(oldResult);
    window_->addFiles({flac("good1.flac"), bad, flac("good2.flac")});

    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 2 of 3 files converted; 1 needs attention.\n\n" + bad +
                         ": not converted: not a FLAC file (it holds no audio ffmpeg can read)"});
    verifyMp3(env_->root() + "/out/good1.mp3", 128000, "Tone Title");
    verifyMp3(env_->root() + "/out/good2.mp3", 128000, "Tone Title");
    QCOMPARE(bytesOf(oldResult), oldBytes);
    verifyIdleAfterBatch(batch);
}

void TestConversion::twoInputsWithOneOutputAreReported() {
    const QString first = flac("a/x.flac", "From a");
    const QString second = flac("b/x.flac", "From b");
    window_->addFiles({first, second});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    QCOMPARE(env_->prompts.closings(),
             QStringList{"Done. 1 of 2 files converted; 1 needs attention.\n\n" + first +
                         ": not converted: its result was replaced by that of " + second +
                         ", which has the same output file"});
    verifyMp3(env_->root() + "/out/x.mp3", 128000, "From b");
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

void TestConversion::toolFolderThatCannotHoldToolsFailsEveryFile() {
    qputenv("TEMP", QFile::encodeName(env_->root() + "/no tool folder"));
    const QString input = flac("a.flac");
    window_->addFiles({input});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(*window_);

    // Named once, with the folder and the reason, before any file.
    QCOMPARE(env_->prompts.errors(), QStringList());
    QCOMPARE(env_->prompts.closings(),
             QStringList{"No file was converted. The tool folder " + env_->root() +
                         "/no tool folder cannot be used: it does not exist."});
    QVERIFY(!QFileInfo::exists(env_->root() + "/out/a.mp3"));
    QVERIFY(!batch.converting());
}

QTEST_MAIN(TestConversion)
#include "test_conversion.moc"

// The two process runners: their waiting texts cycle by cycle, the bar's creep,
// start failures, exit codes, and that a tool never blocks the wait.
#include "convert/window/Shell32.h"
#include "convert/window/ShortFilename.h"
#include "support/FakeConversionWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int FastCycleMs = 1;
const QString Sh = QStringLiteral("/bin/sh");

// A child that runs until the stop file appears: the test decides, by what the
// runner has shown, when the tool ends.
QStringList waitForFileArguments(const QString& stopFile) {
    return {"-c", "while [ ! -e \"$1\" ]; do sleep 0.005; done", "sh", stopFile};
}

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// Every text the bar shows, in order; creates the stop file once a text ends
// with the given suffix.
struct TextRecorder {
    TextRecorder(RecordingProgress& bar, QString stopFile, QString stopAfter)
        : stopFile(std::move(stopFile)), stopAfter(std::move(stopAfter)) {
        bar.onText = [this](const QString& text) {
            texts.append(text);
            if (!this->stopAfter.isEmpty() && text.endsWith(this->stopAfter)) {
                touch(this->stopFile);
            }
        };
    }
    QString stopFile;
    QString stopAfter;
    QStringList texts;
};

// Checks that the waiting texts count up by one from `first` without a gap.
void verifyCountsUp(const QStringList& waiting, const QString& prefix, int first) {
    for (int i = 0; i < waiting.size(); ++i) {
        QCOMPARE(waiting[i], prefix + QString::number(first + i));
    }
}

} // namespace

class TestRunner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void progressTextsByCycle_data();
    void progressTextsByCycle();
    void barCreepsForFourFiles();
    void barAskedBeyondItsRangeKeepsWaiting_data();
    void barAskedBeyondItsRangeKeepsWaiting();
    void creepValues_data();
    void creepValues();
    void runAndWaitCountsFromTheFirstCycle();
    void runAndWaitShowsOneEvenForAToolThatEndsAtOnce();
    void missingProgramFailsAtOnce();
    void exitCodeIsTheResult_data();
    void exitCodeIsTheResult();
    void toolThatReadsOrFloodsTheConsoleStillEnds_data();
    void toolThatReadsOrFloodsTheConsoleStillEnds();
    void windowEventsAreServedWhileWaiting();
    void toolEndEndsTheCycle();
    void toolsReportTheirEndToTheEventLoop();

private:
    QScopedPointer<QTemporaryDir> dir_;
    QString stopFile() const { return dir_->filePath("stop"); }
};

void TestRunner::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
}

void TestRunner::progressTextsByCycle_data() {
    QTest::addColumn<QString>("baseText");
    QTest::addColumn<QString>("waitingPrefix");
    QTest::addColumn<QString>("finalText");
    QTest::newRow("batch text") << "Processing: Track 01.flac"
                                << "Processing: Track 01.flac, Please wait.. "
                                << "Processing: Track 01.flac";
    QTest::newRow("empty base text") << ""
                                     << "Please wait.. "
                                     << "Progress Bar";
}

void TestRunner::progressTextsByCycle() {
    QFETCH(QString, baseText);
    QFETCH(QString, waitingPrefix);
    QFETCH(QString, finalText);
    RecordingProgress bar;
    bar.setBarText(baseText);
    bar.setBarValue(10);
    TextRecorder recorder(bar, stopFile(), "Please wait.. 3");

    const int result = ShortFilename::RunAndWaitWithProgress(Sh, waitForFileArguments(stopFile()),
                                                             &bar, baseText, 25, 4, FastCycleMs);
    QCOMPARE(result, 0);
    // Nothing is written before cycle 50, whose text counts 0; then one count per
    // cycle until the tool has ended, and the base text again at the end.
    QVERIFY(recorder.texts.size() >= 5);
    QCOMPARE(recorder.texts.last(), finalText);
    verifyCountsUp(recorder.texts.mid(0, recorder.texts.size() - 1), waitingPrefix, 0);
    // Cycle 50 moved the bar to the start value, and every 150 cycles after it the
    // bar moves one step (2 for four files) towards the cap of 48. A loaded machine
    // may serve more cycles before the tool's end is seen: count what was shown.
    const int lastWaited = int(recorder.texts.size()) - 2;
    QCOMPARE(bar.barValue(), std::min(25 + 2 * (lastWaited / 150), 48));
}

void TestRunner::barCreepsForFourFiles() {
    RecordingProgress bar;
    TextRecorder recorder(bar, stopFile(), "Please wait.. 1960");

    ShortFilename::RunAndWaitWithProgress(Sh, waitForFileArguments(stopFile()), &bar,
                                          "Processing: a.flac", 25, 4, FastCycleMs);
    // Step 2.5 rounds to 2 (halves to even), the cap one step short of 50 is 48.
    QCOMPARE(bar.values, QList<int>({25, 27, 29, 31, 33, 35, 37, 39, 41, 43, 45, 47, 48}));
}

void TestRunner::barAskedBeyondItsRangeKeepsWaiting_data() {
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("finalValue");
    // One file: asked for 110 and 120, which the bar holds at 100.
    QTest::newRow("one file") << 100 << 1 << 100;
    // Every item removed mid-batch: no share to creep by, the bar stays.
    QTest::newRow("count of zero") << 40 << 0 << 40;
}

void TestRunner::barAskedBeyondItsRangeKeepsWaiting() {
    QFETCH(int, startValue);
    QFETCH(int, count);
    QFETCH(int, finalValue);
    RecordingProgress bar;
    bar.setBarValue(40);
    TextRecorder recorder(bar, stopFile(), "Please wait.. 310");

    const int result =
        ShortFilename::RunAndWaitWithProgress(Sh, waitForFileArguments(stopFile()), &bar,
                                              "Processing: a.flac", startValue, count, FastCycleMs);
    QCOMPARE(result, 0);
    // The wait went on past the moves of cycles 200 and 350 until the tool ended.
    QVERIFY(recorder.texts.contains("Processing: a.flac, Please wait.. 310"));
    QCOMPARE(recorder.texts.last(), QString("Processing: a.flac"));
    QCOMPARE(bar.barValue(), finalValue);
}

void TestRunner::creepValues_data() {
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("waited");
    QTest::addColumn<double>("value");
    QTest::newRow("4 files, first move") << 25 << 4 << 0 << 25.0;
    QTest::newRow("4 files, one period") << 25 << 4 << 150 << 27.0;
    QTest::newRow("4 files, eleven periods") << 25 << 4 << 1650 << 47.0;
    QTest::newRow("4 files, held at the cap") << 25 << 4 << 1800 << 48.0;
    QTest::newRow("4 files, long after") << 25 << 4 << 4500 << 48.0;
    QTest::newRow("1 file asks 110") << 100 << 1 << 150 << 110.0;
    QTest::newRow("1 file asks 120") << 100 << 1 << 300 << 120.0;
    QTest::newRow("10 files, step 1") << 30 << 10 << 150 << 31.0;
    QTest::newRow("10 files, cap start + 9") << 30 << 10 << 3000 << 39.0;
    QTest::newRow("20 files, step 0.5 rounds to 0") << 5 << 20 << 1500 << 5.0;
}

void TestRunner::creepValues() {
    QFETCH(int, startValue);
    QFETCH(int, count);
    QFETCH(int, waited);
    QFETCH(double, value);
    const auto asked = ShortFilename::creepValue(startValue, count, waited);
    QVERIFY(asked.has_value());
    QCOMPARE(*asked, value);
    QVERIFY(!ShortFilename::creepValue(startValue, 0, waited).has_value());
}

void TestRunner::runAndWaitCountsFromTheFirstCycle() {
    RecordingProgress bar;
    TextRecorder recorder(bar, stopFile(), "Please wait.. 5");
    const int result = Shell32::RunAndWait(Sh, waitForFileArguments(stopFile()), &bar, FastCycleMs);
    QCOMPARE(result, 0);
    QVERIFY(recorder.texts.size() >= 6);
    QCOMPARE(recorder.texts.last(), QString("Progress Bar"));
    verifyCountsUp(recorder.texts.mid(0, recorder.texts.size() - 1), "Please wait.. ", 1);
}

void TestRunner::runAndWaitShowsOneEvenForAToolThatEndsAtOnce() {
    RecordingProgress bar;
    bar.setBarText("Processing: a.flac");
    TextRecorder recorder(bar, QString(), QString());
    QCOMPARE(Shell32::RunAndWait("/bin/true", {}, &bar, 50), 0);
    QVERIFY(recorder.texts.size() >= 2);
    QCOMPARE(recorder.texts.first(), QString("Please wait.. 1"));
    QCOMPARE(recorder.texts.last(), QString("Progress Bar"));
}

void TestRunner::missingProgramFailsAtOnce() {
    const QString missing = dir_->filePath("no such tool");
    RecordingProgress bar;
    bar.setBarText("Processing: a.flac");
    bar.setBarValue(25);
    TextRecorder recorder(bar, QString(), QString());

    const int progressResult = ShortFilename::RunAndWaitWithProgress(
        missing, {"-i", "x"}, &bar, "Processing: a.flac", 25, 4, FastCycleMs);
    const int plainResult = Shell32::RunAndWait(missing, {}, &bar, FastCycleMs);

    QVERIFY(progressResult < 0);
    QVERIFY(plainResult < 0);
    QVERIFY(recorder.texts.isEmpty());
    QCOMPARE(bar.barText(), QString("Processing: a.flac"));
    QCOMPARE(bar.barValue(), 25);
}

void TestRunner::exitCodeIsTheResult_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("success") << QStringList{"-c", "exit 0"} << 0;
    QTest::newRow("failure code") << QStringList{"-c", "exit 3"} << 3;
    QTest::newRow("killed") << QStringList{"-c", "kill -9 $$"} << Runner::CrashedExitCode;
}

void TestRunner::exitCodeIsTheResult() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    RecordingProgress bar;
    QCOMPARE(ShortFilename::RunAndWaitWithProgress(Sh, arguments, &bar, "x", 25, 4, FastCycleMs),
             exitCode);
    QCOMPARE(Shell32::RunAndWait(Sh, arguments, &bar, FastCycleMs), exitCode);
}

void TestRunner::toolThatReadsOrFloodsTheConsoleStillEnds_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // With an open console input this child would wait for ever.
    QTest::newRow("reads its input") << QStandardPaths::findExecutable("cat") << QStringList();
    // Megabytes of output that nobody reads would fill a pipe and stall it.
    QTest::newRow("floods its output")
        << QStandardPaths::findExecutable("head") << QStringList{"-c", "4000000", "/dev/zero"};
    QTest::newRow("floods its error output")
        << Sh << QStringList{"-c", "head -c 4000000 /dev/zero >&2"};
}

void TestRunner::toolThatReadsOrFloodsTheConsoleStillEnds() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QVERIFY(!program.isEmpty());
    RecordingProgress bar;
    QCOMPARE(Shell32::RunAndWait(program, arguments, &bar, FastCycleMs), 0);
    QCOMPARE(
        ShortFilename::RunAndWaitWithProgress(program, arguments, &bar, "x", 25, 4, FastCycleMs),
        0);
}

void TestRunner::windowEventsAreServedWhileWaiting() {
    // The only thing that ends the child is a timer of the window's event loop.
    RecordingProgress bar;
    QTimer::singleShot(20, [this] { touch(stopFile()); });
    QCOMPARE(Shell32::RunAndWait(Sh, waitForFileArguments(stopFile()), &bar, 10), 0);

    QFile::remove(stopFile());
    QTimer::singleShot(20, [this] { touch(stopFile()); });
    QCOMPARE(ShortFilename::RunAndWaitWithProgress(Sh, waitForFileArguments(stopFile()), nullptr,
                                                   QString(), 0, 1, 10),
             0);
}

void TestRunner::toolEndEndsTheCycle() {
    // A cycle far longer than the tool's run: the runners notice the end when
    // it happens, not when the cycle (or the one after it) is over, and still
    // count and show every cycle they began.
    constexpr int LongCycleMs = 60000;
    const QStringList shortRun{"-c", "sleep 0.05"};
    RecordingProgress bar;
    TextRecorder recorder(bar, QString(), QString());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Shell32::RunAndWait(Sh, shortRun, &bar, LongCycleMs), 0);
    QVERIFY2(clock.elapsed() < LongCycleMs, "Shell32 waited the cycle out");
    QCOMPARE(recorder.texts, QStringList({"Please wait.. 1", "Please wait.. 2", "Progress Bar"}));

    clock.restart();
    QCOMPARE(ShortFilename::RunAndWaitWithProgress(Sh, shortRun, &bar, "x", 25, 4, LongCycleMs), 0);
    QVERIFY2(clock.elapsed() < LongCycleMs, "ShortFilename waited the cycle out");
}

// Tools that nobody waits for in a loop of their own (the jobs of --convert):
// each reports its end to a handler from the event loop, its standard output
// kept up to a megabyte however much it writes; a handler may have its own tool
// destroyed from the event loop, and a tool killed on the way reports its end
// too, as not ended by itself.
void TestRunner::toolsReportTheirEndToTheEventLoop() {
    QEventLoop loop;
    int ended = 0;
    const auto oneEnded = [&] {
        if (++ended == 2) {
            loop.quit();
        }
    };
    auto flood = std::make_unique<Runner::ToolProcess>();
    flood->keepStandardOutput();
    QByteArray kept;
    int floodExit = -1;
    flood->whenEnded([&] {
        kept = flood->standardOutput();
        floodExit = flood->exitCode();
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                flood.reset();
                oneEnded();
            },
            Qt::QueuedConnection);
    });
    QVERIFY(flood->start(Sh, {"-c", "printf first; head -c 4000000 /dev/zero"}));
    Runner::ToolProcess sleeper;
    bool sleeperEndedByItself = true;
    sleeper.whenEnded([&] {
        sleeperEndedByItself = sleeper.endedByItself();
        oneEnded();
    });
    QVERIFY(sleeper.start(Sh, {"-c", "sleep 60"}));
    QTimer::singleShot(20, [&] { sleeper.kill(); });
    QTimer::singleShot(50000, &loop, [&] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    QVERIFY(!flood);
    QCOMPARE(floodExit, 0);
    QCOMPARE(kept.size(), qsizetype(1024 * 1024));
    QVERIFY(kept.startsWith("first"));
    QCOMPARE(kept.count('\0'), kept.size() - 5);
    QVERIFY(!sleeperEndedByItself);
    QVERIFY(!sleeper.running());
}

QTEST_MAIN(TestRunner)
#include "test_runner.moc"

// The bitrate step: reading the bitrate text, the names it works with, and the
// LAME re-encode with the real tool, including the ways it can go wrong.
#include "common/ErrorTrap.h"
#include "convert/ToolProvisioning.h"
#include "convert/window/Bit.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"
#include "system/AppError.h"

#include <QtTest>

using FlacFixtures::bytesOf;
using FlacFixtures::entriesOf;

namespace {
// The place text expected in the overflow report; ErrorTrap::errorText combines it with the error
// name and a number to give the exact message the prompts must hold.
const QString Location = QStringLiteral("in Marrowby2021/08/31.Bit.changeKBPS ");
// Handed to Bit::changeKBPS as its cycle time in milliseconds; kept short so each real run
// finishes quickly.
constexpr int FastCycleMs = 10;
} // namespace

// Tests Bit's bitrate parsing and naming on their own, then runs Bit::changeKBPS against a real
// MP3 made by ffmpeg and a provided LAME, checking the MP3 and its folder after success and after
// each kind of failure.
class TestBitrate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void parseKbps_data();
    void parseKbps();
    void parseKbpsOverflows_data();
    void parseKbpsOverflows();
    void namesOfTheStep_data();
    void namesOfTheStep();
    void changesTheBitrate_data();
    void changesTheBitrate();
    void overflowingBitrateIsReportedAtLine118();
    void failedLameRunKeepsFfmpegsFile_data();
    void failedLameRunKeepsFfmpegsFile();

private:
    void prepareMp3();
    QString toolFolder() const { return env_->root() + "/tools"; }
    QString musicFolder() const { return env_->root() + "/music"; }
    QString mp3Path() const { return musicFolder() + "/Track 01.live.mp3"; }
    // Rebuilt in init for every test and dropped in cleanup, so the music and tools folders and
    // the recorded prompts never carry over between tests.
    QScopedPointer<TestEnvironment> env_;
    // Set only by prepareMp3, so it is empty in tests that do not call it.
    QString lame_;
    // Set once in initTestCase and shared by every test as the source for the MP3.
    QString flac_;
};

void TestBitrate::initTestCase() {
    // One source for every case: ffmpeg's 320 kbps MP3 is made from it afresh.
    static QTemporaryDir fixtures;
    flac_ = fixtures.filePath("tone.flac");
    QVERIFY(FlacFixtures::makeFlac(flac_));
}

void TestBitrate::init() {
    env_.reset(new TestEnvironment);
    QVERIFY(QDir().mkpath(toolFolder()));
    // Each test's TEMP points into its own fresh tools folder; cleanup unsets it again.
    qputenv("TEMP", QFile::encodeName(toolFolder()));
}

// ffmpeg's 320 kbps MP3 at the MP3 path (in a folder of its own, as the batch's
// scratch folder) and the LAME tool in place, as the batch leaves them before its
// bitrate step.
void TestBitrate::prepareMp3() {
    QDir().mkpath(env_->root() + "/music");
    const auto made =
        FlacFixtures::runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", flac_, "-f", "mp3",
                                         "-b:a", "320k", "file:" + mp3Path()});
    QCOMPARE(made.exitCode, 0);
    // Places LAME from the program's resources into the tools folder and returns its path; the
    // noTool case later removes it there under the name lame.
    lame_ = Tools::Provide(toolFolder(), Tools::Tool::Lame, Tools::LoadResource(Tools::Tool::Lame));
}

void TestBitrate::cleanup() {
    env_.reset();
    qunsetenv("TEMP");
}

// Rounding goes to even: 2.5 gives 2, 3.5 gives 4 and -12.5 gives -12. Blanks and tabs anywhere
// are skipped and "kbps" is removed in any case, so "3kbps2" reads as 32. Text with no number
// gives 0, and values must fit in -32768 to 32767.
void TestBitrate::parseKbps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kbps");
    QTest::newRow("combo text") << "128 kbps" << 128;
    QTest::newRow("capitals, no blank") << "96KBPS" << 96;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no digits") << "kbps only" << 0;
    QTest::newRow("2.5 to even") << " 2.5 kbps" << 2;
    QTest::newRow("3.5 to even") << "3.5" << 4;
    QTest::newRow("negative half to even") << "-12.5" << -12;
    QTest::newRow("exponent E") << "1E2" << 100;
    QTest::newRow("exponent D") << "1.5d1" << 15;
    QTest::newRow("exponent without digits") << "1E kbps" << 1;
    QTest::newRow("hexadecimal") << "&H20" << 32;
    // Hexadecimal is read as 16 bits with a sign, so FFFF wraps round to -1 instead of 65535.
    QTest::newRow("hexadecimal 16-bit") << "&HFFFF" << -1;
    QTest::newRow("octal") << "&o17" << 15;
    QTest::newRow("blanks inside the number") << " 1 2\t8\n kbps" << 128;
    QTest::newRow("reading stops at a letter") << "64k" << 64;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("smallest") << "-32768" << -32768;
    QTest::newRow("kbps removed inside") << "3kbps2" << 32;
}

void TestBitrate::parseKbps() {
    QFETCH(QString, text);
    QFETCH(int, kbps);
    QCOMPARE(int(Bit::ParseKbps(text)), kbps);
}

// Each row leaves the 16-bit range; "32767.5" rounds up to 32768, one past the top.
void TestBitrate::parseKbpsOverflows_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("40000 kbps") << "40000 kbps";
    QTest::newRow("half past the top") << "32767.5";
    QTest::newRow("below the bottom") << "-32769";
    QTest::newRow("hexadecimal beyond 16 bits") << "&H10000";
    QTest::newRow("beyond any number") << "1E400";
}

void TestBitrate::parseKbpsOverflows() {
    QFETCH(QString, text);
    try {
        Bit::ParseKbps(text);
        QFAIL("no overflow");
    } catch (const AppError& e) {
        // Overflow is thrown as an AppError, not clamped or returned as 0.
        QCOMPARE(e.number(), ErrNo::Overflow);
    }
}

// baseName drops only the last extension of the file name, never a dot in a folder. The
// intermediate path is folder, base, an underscore, the bitrate text and .mp3.
void TestBitrate::namesOfTheStep_data() {
    QTest::addColumn<QString>("mp3");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("nameAfterBase");
    QTest::newRow("blank in the name") << "/r/Track 01.mp3"
                                       << "128 kbps"
                                       << "Track 01"
                                       << "_128 kbps.mp3";
    QTest::newRow("inner dots stay") << "/r/a.b.c.mp3"
                                     << "320 kbps"
                                     << "a.b.c"
                                     << "_320 kbps.mp3";
    QTest::newRow("dot in a folder") << "/r.x/song.mp3"
                                     << "8 kbps"
                                     << "song"
                                     << "_8 kbps.mp3";
    // Each slash in the typed bitrate becomes an underscore, so "64/../../../home/x" cannot point
    // the intermediate outside /work/f.
    QTest::newRow("typed separators stay in the folder") << "/r/song.mp3"
                                                         << "64/../../../home/x"
                                                         << "song"
                                                         << "_64_.._.._.._home_x.mp3";
}

void TestBitrate::namesOfTheStep() {
    QFETCH(QString, mp3);
    QFETCH(QString, bitrate);
    QFETCH(QString, base);
    QFETCH(QString, nameAfterBase);
    QCOMPARE(Bit::baseName(mp3), base);
    QCOMPARE(Bit::intermediatePath("/work/f", mp3, bitrate), "/work/f/" + base + nameAfterBase);
    // LAME is called with -h, joint stereo (-m s) and a constant bitrate from ParseKbps, then
    // input and output paths, in that order.
    QCOMPARE(Bit::lameArguments(Bit::ParseKbps(bitrate), mp3, "/t/x.mp3"),
             QStringList({"-h", "-m", "s", "-b", QString::number(Bit::ParseKbps(bitrate)), mp3,
                          "/t/x.mp3"}));
}

void TestBitrate::changesTheBitrate_data() {
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<qint64>("bitsPerSecond");
    QTest::newRow("64 kbps") << "64 kbps" << qint64(64000);
    QTest::newRow("160 kbps") << "160 kbps" << qint64(160000);
}

void TestBitrate::changesTheBitrate() {
    prepareMp3();
    QFETCH(QString, bitrate);
    QFETCH(qint64, bitsPerSecond);
    FakeConversionWindow window;
    window.bitrate = bitrate;

    QVERIFY(Bit::changeKBPS(mp3Path(), lame_, window, FastCycleMs));

    const auto probe = FlacFixtures::probe(mp3Path());
    QCOMPARE(probe.codec, QString("mp3"));
    // ffprobe reports bits per second, so "64 kbps" must read as 64000.
    QCOMPARE(probe.bitRate, bitsPerSecond);
    QCOMPARE(probe.tags.value("title"), QString("Tone Title"));
    // The bitrate text is read from the window exactly once per run.
    QCOMPARE(window.bitrateReads, 1);
    // The progress bar's text is back to its resting text after the run.
    QCOMPARE(window.bar.barText(), QString("Progress Bar"));
    // LAME's output took the MP3's place: no intermediate is left.
    QCOMPARE(entriesOf(musicFolder()), QStringList{"Track 01.live.mp3"});
    QVERIFY(env_->prompts.shown.isEmpty());
}

void TestBitrate::overflowingBitrateIsReportedAtLine118() {
    prepareMp3();
    FakeConversionWindow window;
    window.bitrate = "40000 kbps";
    const QByteArray before = bytesOf(mp3Path());

    // An overflowing bitrate makes changeKBPS return false before LAME changes anything: the bytes
    // stay as they were and no intermediate is made.
    QVERIFY(!Bit::changeKBPS(mp3Path(), lame_, window, FastCycleMs));

    // Unlike a LAME failure, the overflow is shown to the user as one error prompt.
    QCOMPARE(env_->prompts.errors(), QStringList{ErrorTrap::errorText("Overflow", Location, 118)});
    QCOMPARE(bytesOf(mp3Path()), before);
    QCOMPARE(entriesOf(musicFolder()), QStringList{"Track 01.live.mp3"});
}

void TestBitrate::failedLameRunKeepsFfmpegsFile_data() {
    QTest::addColumn<QString>("fault");
    // A stand-in for LAME (arguments: -h -m s -b N input output) that makes one
    // fault at a time, and tells it on its error output.
    QTest::addColumn<QString>("standIn");
    // Rows without a script leave standIn empty.
    QTest::newRow("input LAME cannot read") << "garbage"
                                            << "";
    QTest::newRow("tool missing") << "noTool"
                                  << "";
    QTest::newRow("LAME writes its whole output but exits with 1")
        << "standIn"
        << "cp \"$6\" \"$7\"\necho 'stand-in: failed after writing' >&2\nexit 1\n";
    QTest::newRow("LAME exits with 0 but writes nothing; an old intermediate is there")
        << "standIn"
        << "echo 'stand-in: wrote nothing' >&2\nexit 0\n";
}

void TestBitrate::failedLameRunKeepsFfmpegsFile() {
    prepareMp3();
    QFETCH(QString, fault);
    QFETCH(QString, standIn);
    FakeConversionWindow window;
    window.bitrate = "128 kbps";
    QString lame = lame_;
    if (fault == "garbage") {
        QFile file(mp3Path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 3000 bytes of 'x' replace the MP3, so LAME gets input it cannot decode.
        file.write(QByteArray(3000, 'x'));
    } else if (fault == "noTool") {
        QVERIFY(QFile::remove(toolFolder() + "/lame"));
    } else {
        // The script's path has a blank in it.
        lame = toolFolder() + "/stand-in lame";
        QFile script(lame);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + standIn.toUtf8());
        script.close();
        // Owner rights only, with execute, so the shell script can be started.
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A file left at the intermediate path by an earlier run is no result of this one.
    const QString leftover = Bit::intermediatePath(musicFolder(), mp3Path(), window.bitrate);
    QVERIFY(QFile::copy(flac_, leftover));
    const QByteArray before = bytesOf(mp3Path());

    ToolOutput errors;
    // Tool error lines go into errors rather than to the user's prompts.
    QVERIFY(!Bit::changeKBPS(mp3Path(), lame, window, FastCycleMs, &errors));

    // After any of the four faults the MP3 is left as ffmpeg wrote it, and the old intermediate is
    // gone.
    QCOMPARE(bytesOf(mp3Path()), before);
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(env_->prompts.shown.isEmpty());
    if (fault == "standIn") {
        // Exactly the script's one standard-error line is collected, nothing more.
        QCOMPARE(errors.lines().size(), 1);
        QVERIFY(errors.lines().first().startsWith("stand-in: "));
    }
}

QTEST_MAIN(TestBitrate)
#include "test_bitrate.moc"

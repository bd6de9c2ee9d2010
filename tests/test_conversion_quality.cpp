// The quality of a conversion: ffmpeg's first MP3 must not cap what LAME can
// keep. A 19 kHz tone survives a "320 kbps" batch, and is lost when ffmpeg
// writes at its 128 kbps default.
#include "convert/FfmpegCommand.h"
#include "convert/window/Bit.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"

#include <QtTest>

namespace {
// The value handed to the ConversionBatch constructor in highToneSurvivesA320kbpsBatch.
constexpr int FastCycleMs = 10;
// Frequency of the two-second source tone made in init; both tests measure their MP3's mean volume
// against this tone's level.
constexpr int HighToneHz = 19000;
} // namespace

class TestConversionQuality : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void highToneSurvivesA320kbpsBatch();
    void highToneIsLostWhenFfmpegWritesItsDefault();

private:
    QScopedPointer<TestEnvironment> env_;
    QString source_;
    double sourceLevel_ = 0;
};

// Runs before each test: a fresh environment, TEMP pointed at its tools folder (made first, so
// TEMP never names a missing folder), and a new source whose level is measured once for both
// tests.
void TestConversionQuality::init() {
    env_.reset(new TestEnvironment);
    QVERIFY(QDir().mkpath(env_->root() + "/tools"));
    qputenv("TEMP", QFile::encodeName(env_->root() + "/tools"));
    source_ = env_->root() + "/in/high tone.flac";
    QVERIFY(FlacFixtures::makeFlac(source_, HighToneHz, 2.0));
    sourceLevel_ = FlacFixtures::meanVolume(source_);
    // Keeps the source clearly audible, so the second test's bound stays well above silence: a -12
    // dB source gives a bound of -32 dB.
    QVERIFY(sourceLevel_ > -40);
}

void TestConversionQuality::cleanup() {
    env_.reset();
    qunsetenv("TEMP");
}

void TestConversionQuality::highToneSurvivesA320kbpsBatch() {
    FakeConversionWindow window;
    window.option1 = false;
    window.option2 = true;
    window.bitrate = "320 kbps";
    window.addFiles({source_});
    ConversionBatch batch(FastCycleMs);
    // Runs the whole batch before returning; the only prompt allowed is the closing "Done.", so a
    // failed conversion stops the test before any volume is read.
    batch.PushButton2_Click(window);
    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});

    const double level = FlacFixtures::meanVolume(env_->root() + "/in/high tone.mp3");
    // Within 3 dB of the source: a -12 dB source with a -13.5 dB result passes.
    QVERIFY2(qAbs(level - sourceLevel_) < 3.0,
             qPrintable(QString("source %1 dB, result %2 dB").arg(sourceLevel_).arg(level)));
}

void TestConversionQuality::highToneIsLostWhenFfmpegWritesItsDefault() {
    // The same two tool runs as the batch, but without ffmpeg's bitrate option.
    const QString first = env_->root() + "/first.mp3";
    const QString result = env_->root() + "/result.mp3";
    QStringList ffmpegDefault = FfmpegCommand::ffmpegArguments(source_, first);
    // indexOf gives -1 when the option is absent, which the check rejects; remove(option, 2) drops
    // the option and the value after it, so ffmpeg uses its own default.
    const qsizetype option = ffmpegDefault.indexOf("-b:a");
    QVERIFY(option > 0);
    ffmpegDefault.remove(option, 2);
    QCOMPARE(FlacFixtures::runTool("ffmpeg", ffmpegDefault).exitCode, 0);
    // LAME is still asked for 320 kbps, so any loss comes from ffmpeg's first file alone.
    QCOMPARE(FlacFixtures::runTool("lame", Bit::lameArguments(320, first, result)).exitCode, 0);

    const double level = FlacFixtures::meanVolume(result);
    QVERIFY2(level < sourceLevel_ - 20.0,
             qPrintable(QString("source %1 dB, result %2 dB").arg(sourceLevel_).arg(level)));
}

QTEST_MAIN(TestConversionQuality)
#include "test_conversion_quality.moc"

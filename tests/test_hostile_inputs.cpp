// Damaged and unusual inputs with the real tools: what the result check says of
// them, that LAME follows the bitrate rule the check words its findings with,
// and what the whole batch does and says with each of them.
#include "convert/Bit.h"
#include "convert/Mp3Bitrates.h"
#include "convert/OutputPath.h"
#include "convert/ResultCheck.h"
#include "support/FlacFixtures.h"
#include "support/HostileFixtures.h"

#include <QtTest>

using ResultCheck::State;

Q_DECLARE_METATYPE(ResultCheck::State)

namespace {

constexpr int FastCycleMs = 10;

QString systemFfmpeg() {
    return QStandardPaths::findExecutable("ffmpeg");
}

// The two tool runs of a conversion, done here with this machine's programs.
QString convertByHand(const QString& source, const QString& folder, const QString& bitrate) {
    const QString first = folder + "/first.mp3";
    const QString result = folder + "/result.mp3";
    QFile::remove(first);
    QFile::remove(result);
    FlacFixtures::runTool("ffmpeg", OutputPath::ffmpegArguments(source, first));
    FlacFixtures::runTool("lame", Bit::lameArguments(Bit::ParseKbps(bitrate), first, result));
    return result;
}

} // namespace

class TestHostileInputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkJudgesRealFiles_data();
    void checkJudgesRealFiles();
    void lameFollowsTheBitrateRule_data();
    void lameFollowsTheBitrateRule();

private:
    QString fixture(const QString& name) const { return fixtures_.filePath(name); }
    QTemporaryDir fixtures_;
};

void TestHostileInputs::initTestCase() {
    QVERIFY(fixtures_.isValid());
    QVERIFY(HostileFixtures::makeTone(fixture("tone.flac"), 3, 44100, 2, "flac"));
    QVERIFY(HostileFixtures::makeTruncatedFlac(fixture("truncated.flac")));
    QVERIFY(HostileFixtures::makeFlacWithGarbage(fixture("garbage.flac")));
    QVERIFY(HostileFixtures::makeEmptyFlac(fixture("zero seconds.flac")));
    QVERIFY(HostileFixtures::makeTone(fixture("mp3 inside.flac"), 3, 44100, 2, "mp3"));
    QVERIFY(HostileFixtures::makeTone(fixture("wav inside.flac"), 3, 44100, 2, "wav"));
    QVERIFY(HostileFixtures::writeBytes(fixture("zero bytes.flac"), QByteArray()));
    QVERIFY(HostileFixtures::writeBytes(fixture("text.flac"), "just some words\n"));
    QVERIFY(HostileFixtures::makeTone(fixture("8 kHz.flac"), 3, 8000, 1, "flac"));
    QVERIFY(HostileFixtures::makeTone(fixture("mono.flac"), 3, 44100, 1, "flac"));
    QVERIFY(HostileFixtures::makeTone(fixture("96 kHz 24-bit.flac"), 3, 96000, 2, "flac", "s32"));
}

void TestHostileInputs::checkJudgesRealFiles_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("clean FLAC") << "tone.flac"
                                << "192 kbps" << State::AsAsked << "";
    QTest::newRow("truncated FLAC")
        << "truncated.flac"
        << "128 kbps" << State::NotConverted
        << "not converted: the source is damaged (decoding stopped at 0:09.6 of 0:20.0)";
    QTest::newRow("garbage in the middle")
        << "garbage.flac"
        << "128 kbps" << State::NotConverted
        << "not converted: the source is damaged (only 0:16.4 of 0:20.0 could be decoded)";
    QTest::newRow("0-second FLAC") << "zero seconds.flac"
                                   << "128 kbps" << State::NotConverted
                                   << "not converted: the source holds no audio (0 seconds)";
    QTest::newRow("zero bytes") << "zero bytes.flac"
                                << "128 kbps" << State::NotConverted
                                << "not converted: the source file is empty (0 bytes)";
    QTest::newRow("text") << "text.flac"
                          << "128 kbps" << State::NotConverted
                          << "not converted: not a FLAC file (it holds no audio ffmpeg can read)";
    QTest::newRow("MP3 named .flac") << "mp3 inside.flac"
                                     << "96 kbps" << State::AsAsked << "";
    QTest::newRow("WAV named .flac") << "wav inside.flac"
                                     << "96 kbps" << State::AsAsked << "";
    QTest::newRow("8 kHz at 320")
        << "8 kHz.flac"
        << "320 kbps" << State::NotAsAsked
        << "converted at 64 kbps: 320 kbps does not exist for 8 kHz audio";
    QTest::newRow("44.1 kHz at 144")
        << "tone.flac"
        << "144 kbps" << State::NotAsAsked
        << "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio";
    QTest::newRow("abc") << "tone.flac"
                         << "abc" << State::NotAsAsked
                         << "converted at 128 kbps: \"abc\" names no bitrate";
    QTest::newRow("999 kbps") << "tone.flac"
                              << "999 kbps" << State::NotAsAsked
                              << "converted at 320 kbps: 999 kbps is no MP3 bitrate";
    QTest::newRow("mono") << "mono.flac"
                          << "128 kbps" << State::AsAsked << "";
    QTest::newRow("24-bit 96 kHz") << "96 kHz 24-bit.flac"
                                   << "256 kbps" << State::AsAsked << "";
    QTest::newRow("8 kbps") << "tone.flac"
                            << "8 kbps" << State::AsAsked << "";
}

void TestHostileInputs::checkJudgesRealFiles() {
    QFETCH(QString, source);
    QFETCH(QString, bitrate);
    QFETCH(State, state);
    QFETCH(QString, text);
    QTemporaryDir work;
    const QString result = convertByHand(fixture(source), work.path(), bitrate);
    const ResultCheck::Verdict verdict =
        ResultCheck::check(systemFfmpeg(), fixture(source), result, bitrate, FastCycleMs);
    QCOMPARE(verdict.text, text);
    QCOMPARE(verdict.state, state);
}

void TestHostileInputs::lameFollowsTheBitrateRule_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("kbps");
    for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000}) {
        for (const int kbps : {8, 64, 80, 144, 160, 192, 320, 999}) {
            QTest::addRow("%d Hz, %d kbps", rate, kbps) << rate << kbps;
        }
    }
}

void TestHostileInputs::lameFollowsTheBitrateRule() {
    QFETCH(int, rate);
    QFETCH(int, kbps);
    QTemporaryDir work;
    const QString source = work.filePath("source.mp3");
    const QString result = work.filePath("result.mp3");
    QVERIFY(HostileFixtures::makeTone(source, 1, rate, 2, "mp3"));
    QCOMPARE(FlacFixtures::runTool("lame", Bit::lameArguments(kbps, source, result)).exitCode, 0);
    const ResultCheck::AudioReading written =
        ResultCheck::readAudio(systemFfmpeg(), result, FastCycleMs);
    // LAME may lower the rate for a low bitrate; at the rate it wrote, the
    // bitrate is the one asked when that exists there, else its nearest.
    QVERIFY2(!Mp3Bitrates::at(written.sampleRate).isEmpty(), qPrintable(written.output.join('\n')));
    QVERIFY(written.sampleRate <= rate);
    QCOMPARE(written.kbps, Mp3Bitrates::nearest(kbps, written.sampleRate));
    QCOMPARE(Mp3Bitrates::exists(kbps, written.sampleRate), written.kbps == kbps);
}

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "test_hostile_inputs.moc"

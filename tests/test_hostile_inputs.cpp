// Damaged and unusual inputs with the real tools: what the result check says of
// them, that LAME follows the bitrate rule the check words its findings with,
// and what the whole batch does and says with each of them.
#include "convert/Mp3Bitrates.h"
#include "convert/OutputPath.h"
#include "convert/ResultCheck.h"
#include "convert/SingleEncode.h"
#include "convert/ToolProcess.h"
#include "convert/parallel/HeadlessBatch.h"
#include "convert/parallel/HeadlessObserver.h"
#include "convert/window/Bit.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/HostileFixtures.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using ResultCheck::State;

Q_DECLARE_METATYPE(ResultCheck::State)

// Output file name -> the bitrate (kbps) it must have.
using Results = QMap<QString, int>;

namespace {

constexpr int FastCycleMs = 10;

QString systemFfmpeg() {
    return QStandardPaths::findExecutable("ffmpeg");
}

// The two tool runs of a conversion, done here with this machine's programs.
QString convertByHand(const QString& source, const QString& folder, const QString& bitrate) {
    const QString first = folder + "/first.mp3";
    QString result = folder + "/result.mp3";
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
    void readingRunCountsExactly();
    void lameFollowsTheBitrateRule_data();
    void lameFollowsTheBitrateRule();
    void hostileInputsThroughTheBatch_data();
    void hostileInputsThroughTheBatch();
    void damagedSourcesInBothBatches_data();
    void damagedSourcesInBothBatches();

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

// A 20-second tone at 44.1 kHz read by the encode run of --convert and by the
// check's own decode run: exactly 882000 samples (counted by the closing
// statistics; the progress report gives a time, not a count), the end of the
// audio from the progress report, and the MD5 of the samples as the FLAC
// tools read it from the header.
void TestHostileInputs::readingRunCountsExactly() {
    QTemporaryDir work;
    const QString source = work.filePath("twenty.flac");
    QVERIFY(HostileFixtures::makeTone(source, 20, 44100, 2, "flac"));
    const auto metaflac = FlacFixtures::runTool("metaflac", {"--show-md5sum", source});
    QCOMPARE(metaflac.exitCode, 0);
    Runner::ToolProcess encode;
    encode.keepErrorOutput();
    encode.keepStandardOutput();
    QVERIFY(encode.start(systemFfmpeg(),
                         SingleEncode::ffmpegArguments(source, work.filePath("result.mp3"), 128,
                                                       SingleEncode::readFlacFormat(source))));
    const int exitCode = Runner::waitForTool(encode, FastCycleMs, nullptr, nullptr);
    QCOMPARE(exitCode, 0);
    const ResultCheck::AudioReading read = ResultCheck::parseDecodeOutput(
        encode.errorOutput().lines(), exitCode, encode.standardOutput());
    QCOMPARE(read.decodedSamples, qint64(882000));
    // The MP3's end: the source's length and part of one frame of padding.
    QVERIFY2(read.endSeconds >= 20.0 && read.endSeconds < 20.05,
             qPrintable(QString::number(read.endSeconds)));
    QCOMPARE(read.digest, metaflac.output.trimmed());

    const ResultCheck::AudioReading decoded =
        ResultCheck::readAudio(systemFfmpeg(), source, FastCycleMs);
    QCOMPARE(decoded.decodedSamples, qint64(882000));
    QCOMPARE(decoded.endSeconds, 20.0);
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

namespace {

// Makes the output folder refuse writing: its mode, or, for a user whom modes do
// not stop (root), a read-only file system mounted over it. Undone when dropped.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (refusesWriting()) {
            return;
        }
        mounted_ =
            FlacFixtures::runTool("mount", {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", folder})
                .exitCode == 0;
    }
    ~ReadOnlyFolder() {
        if (mounted_) {
            FlacFixtures::runTool("umount", {folder_});
        }
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool refusesWriting() const {
        QFile probe(folder_ + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }

private:
    QString folder_;
    bool mounted_ = false;
};

// Puts a damaged copy of a library that both tools load first in the loader's
// path, as a broken system upgrade would leave it. Undone when dropped.
class BrokenLibrary {
public:
    explicit BrokenLibrary(const QString& folder) : old_(qgetenv("LD_LIBRARY_PATH")) {
        QDir().mkpath(folder);
        HostileFixtures::writeBytes(folder + "/libmp3lame.so.0", QByteArray());
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(folder));
    }
    ~BrokenLibrary() {
        if (old_.isEmpty()) {
            qunsetenv("LD_LIBRARY_PATH");
        } else {
            qputenv("LD_LIBRARY_PATH", old_);
        }
    }

private:
    QByteArray old_;
};

} // namespace

void TestHostileInputs::hostileInputsThroughTheBatch_data() {
    QTest::addColumn<QStringList>("inputs"); // fixture names, copied into the input folder
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("fault");
    // The whole closing message, with %IN% and %OUT% for the input and output folders.
    QTest::addColumn<QString>("closing");
    // Output file name -> the bitrate it must have (kbps); no other file may be there.
    QTest::addColumn<Results>("results");
    // How many times LAME ran: once per file whose source passed its check (an
    // output folder that cannot take the result is found before any tool runs).
    QTest::addColumn<int>("lameRuns");
    const QString one = "Done. 0 of 1 file converted; 1 needs attention.\n\n%IN%/";
    const QString other = "Done. 1 of 1 file converted; 1 at another bitrate.\n\n%IN%/";

    QTest::newRow("truncated FLAC")
        << QStringList{"truncated.flac"} << "128 kbps"
        << ""
        << one + "truncated.flac: not converted: the source is damaged (decoding stopped at "
                 "0:09.6 of 0:20.0)"
        << Results{} << 0;
    QTest::newRow("FLAC with garbage in its middle")
        << QStringList{"garbage.flac"} << "128 kbps"
        << ""
        << one + "garbage.flac: not converted: the source is damaged (only 0:16.4 of 0:20.0 "
                 "could be decoded)"
        << Results{} << 0;
    QTest::newRow("0-second FLAC")
        << QStringList{"zero seconds.flac"} << "128 kbps"
        << "" << one + "zero seconds.flac: not converted: the source holds no audio (0 seconds)"
        << Results{} << 0;
    QTest::newRow("MP3 renamed to .flac") << QStringList{"mp3 inside.flac"} << "128 kbps"
                                          << ""
                                          << "Done." << Results{{"mp3 inside.mp3", 128}} << 1;
    QTest::newRow("WAV renamed to .flac") << QStringList{"wav inside.flac"} << "96 kbps"
                                          << ""
                                          << "Done." << Results{{"wav inside.mp3", 96}} << 1;
    QTest::newRow("zero-byte file")
        << QStringList{"zero bytes.flac"} << "128 kbps"
        << "" << one + "zero bytes.flac: not converted: the source file is empty (0 bytes)"
        << Results{} << 0;
    QTest::newRow("text named .flac")
        << QStringList{"text.flac"} << "128 kbps"
        << ""
        << one + "text.flac: not converted: not a FLAC file (it holds no audio ffmpeg can read)"
        << Results{} << 0;
    QTest::newRow("8 kHz source at 320")
        << QStringList{"8 kHz.flac"} << "320 kbps"
        << "" << other + "8 kHz.flac: converted at 64 kbps: 320 kbps does not exist for 8 kHz audio"
        << Results{{"8 kHz.mp3", 64}} << 1;
    QTest::newRow("44.1 kHz source at 144")
        << QStringList{"tone.flac"} << "144 kbps"
        << ""
        << other + "tone.flac: converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio"
        << Results{{"tone.mp3", 128}} << 1;
    QTest::newRow("abc typed") << QStringList{"tone.flac"} << "abc"
                               << ""
                               << other +
                                      "tone.flac: converted at 128 kbps: \"abc\" names no bitrate"
                               << Results{{"tone.mp3", 128}} << 1;
    QTest::newRow("999 kbps typed")
        << QStringList{"tone.flac"} << "999 kbps"
        << "" << other + "tone.flac: converted at 320 kbps: 999 kbps is no MP3 bitrate"
        << Results{{"tone.mp3", 320}} << 1;
    QTest::newRow("mono source") << QStringList{"mono.flac"} << "128 kbps"
                                 << ""
                                 << "Done." << Results{{"mono.mp3", 128}} << 1;
    QTest::newRow("24-bit 96 kHz source") << QStringList{"96 kHz 24-bit.flac"} << "256 kbps"
                                          << ""
                                          << "Done." << Results{{"96 kHz 24-bit.mp3", 256}} << 1;
    QTest::newRow("the same file twice") << QStringList{"tone.flac", "tone.flac"} << "160 kbps"
                                         << ""
                                         << "Done." << Results{{"tone.mp3", 160}} << 1;
    QTest::newRow("damaged among good ones")
        << QStringList{"mono.flac", "truncated.flac", "tone.flac"} << "128 kbps"
        << ""
        << "Done. 2 of 3 files converted; 1 needs attention.\n\n%IN%/truncated.flac: not "
           "converted: the source is damaged (decoding stopped at 0:09.6 of 0:20.0)"
        << Results{{"mono.mp3", 128}, {"tone.mp3", 128}} << 2;
    QTest::newRow("other bitrates among a damaged file")
        << QStringList{"tone.flac", "truncated.flac", "mono.flac"} << "144 kbps"
        << ""
        << "Done. 2 of 3 files converted; 2 at another bitrate; 1 needs attention.\n\n%IN%/"
           "tone.flac: converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio\n%IN%/"
           "truncated.flac: not converted: the source is damaged (decoding stopped at 0:09.6 of "
           "0:20.0)\n%IN%/mono.flac: converted at 128 kbps: 144 kbps does not exist for 44.1 kHz "
           "audio"
        << Results{{"tone.mp3", 128}, {"mono.mp3", 128}} << 2;
    QTest::newRow("read-only output folder")
        << QStringList{"tone.flac"} << "128 kbps"
        << "readOnlyOutput" << one + "tone.flac: not converted: no permission to write in %OUT%"
        << Results{} << 0;
    QTest::newRow("output folder removed once the batch began")
        << QStringList{"tone.flac"} << "128 kbps"
        << "removedOutput" << one + "tone.flac: not converted: the folder %OUT% does not exist"
        << Results{} << 0;
    QTest::newRow("tools that cannot start")
        << QStringList{"tone.flac", "mono.flac"} << "128 kbps"
        << "brokenLibrary"
        << "No file was converted. ffmpeg could not start: the shared library %ROOT%/broken "
           "libraries/libmp3lame.so.0 cannot be loaded (file too short)."
        << Results{} << 0;
}

void TestHostileInputs::hostileInputsThroughTheBatch() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, bitrate);
    QFETCH(QString, fault);
    QFETCH(QString, closing);
    QFETCH(Results, results);
    QFETCH(int, lameRuns);

    TestEnvironment env;
    const QString tools = env.root() + "/tools";
    const QString in = env.root() + "/in";
    const QString out = env.root() + "/out";
    QVERIFY(QDir().mkpath(tools) && QDir().mkpath(in) && QDir().mkpath(out));
    qputenv("TEMP", QFile::encodeName(tools));
    FakeConversionWindow window;
    window.folderText = out;
    window.bitrate = bitrate;
    QMap<QString, QByteArray> sources;
    for (const QString& name : inputs) {
        const QString path = in + "/" + name;
        if (!sources.contains(path)) {
            QVERIFY(QFile::copy(fixture(name), path));
            sources.insert(path, FlacFixtures::bytesOf(path));
        }
        window.addFiles({path});
    }

    ConversionBatch batch(FastCycleMs);
    {
        std::unique_ptr<ReadOnlyFolder> readOnly;
        std::unique_ptr<BrokenLibrary> broken;
        if (fault == "readOnlyOutput") {
            readOnly = std::make_unique<ReadOnlyFolder>(out);
            if (!readOnly->refusesWriting()) {
                QSKIP("this user can write in a folder of mode 0500 and cannot mount a read-only "
                      "file system over it");
            }
        } else if (fault == "removedOutput") {
            // After the start's folder test, before the file's work.
            window.bar.onText = [&](const QString& text) {
                if (text.startsWith("Processing: ")) {
                    QDir(out).removeRecursively();
                }
            };
        } else if (fault == "brokenLibrary") {
            broken = std::make_unique<BrokenLibrary>(env.root() + "/broken libraries");
        }
        batch.PushButton2_Click(window);
    }

    closing.replace("%IN%", in).replace("%OUT%", out).replace("%ROOT%", env.root());
    QCOMPARE(env.prompts.closings(), QStringList{closing});
    QCOMPARE(env.prompts.errors(), QStringList());
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        QVERIFY2(FlacFixtures::bytesOf(it.key()) == it.value(), qPrintable(it.key()));
    }
    QStringList written = FlacFixtures::entriesOf(out);
    QCOMPARE(written, QStringList(results.keys()));
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const auto probe = FlacFixtures::probe(out + "/" + it.key());
        QCOMPARE(probe.codec, QString("mp3"));
        QCOMPARE(probe.bitRate, qint64(it.value()) * 1000);
    }
    QCOMPARE(window.bar.texts.count(Runner::pleaseWait(1)), lameRuns);
    QCOMPARE(FlacFixtures::entriesOf(tools), QStringList()); // the work folder is gone
    QVERIFY(!batch.converting());
    qunsetenv("TEMP");
}

namespace {

// The batch without a window tells nothing here: its outcomes are read.
class SilentOutput : public HeadlessObserver {
public:
    void begin(int) override {}
    void started(const QString&) override {}
    void finished(const FileOutcome&) override {}
    void end(const QString&) override {}
};

// "0:09.6"-style and "0:19.957"-style clocks for the expected reasons.
QString tenths(double seconds) {
    return QString("%1:%2").arg(int(seconds) / 60).arg(std::fmod(seconds, 60), 4, 'f', 1, '0');
}
QString millis(double seconds) {
    return QString("%1:%2").arg(int(seconds) / 60).arg(std::fmod(seconds, 60), 6, 'f', 3, '0');
}

} // namespace

// What the source's own test tool checks, both batches check in the pass that
// reads the source: every frame's checksum, the number of samples and the MD5
// its header declares. A source that fails leaves no result and is named.
void TestHostileInputs::damagedSourcesInBothBatches_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: converted
    const QString folder = fixtures_.filePath("damaged");

    QVERIFY(HostileFixtures::makeTone(folder + "/good.flac", 20, 44100, 2, "flac"));
    QTest::newRow("good 16-bit file") << "good.flac"
                                      << "";
    QVERIFY(HostileFixtures::makeTone(folder + "/good 24-bit.flac", 3, 48000, 2, "flac", "s32"));
    QTest::newRow("good 24-bit file") << "good 24-bit.flac"
                                      << "";

    const qint64 flippedFrame = HostileFixtures::makeBitFlippedFlac(folder + "/flipped.flac");
    QVERIFY2(flippedFrame >= 0, "no place found where a flip passes ffmpeg's default decode");
    QTest::newRow("8 bytes flipped mid-file")
        << "flipped.flac"
        << QString("the source is damaged (a frame at %1 fails its checksum)")
               .arg(tenths(double(flippedFrame) / 44100.0));

    const qint64 missing = HostileFixtures::makeFlacCutAtFrame(folder + "/cut.flac", 20);
    QVERIFY(missing > 0);
    QVERIFY2(double(missing) / 44100.0 < 0.1, "the cut must be below the old tolerance of 0.1 s");
    const QString cutReason =
        QString("the source is damaged (decoding stopped at %1 of 0:20.000: %2 samples missing)")
            .arg(millis(double(882000 - missing) / 44100.0))
            .arg(missing);
    QTest::newRow("cut at a frame boundary, 0.04 s of 20 s") << "cut.flac" << cutReason;

    QVERIFY(HostileFixtures::makeFlacCutAtFrame(folder + "/cut without MD5.flac", 20) == missing);
    QVERIFY(HostileFixtures::changeStreamInfoMd5(folder + "/cut without MD5.flac",
                                                 [](char, int) { return '\0'; }));
    QTest::newRow("cut at a frame boundary, no MD5 in the header")
        << "cut without MD5.flac" << cutReason;

    QVERIFY(HostileFixtures::makeTone(folder + "/wrong MD5.flac", 3, 44100, 2, "flac"));
    QVERIFY(HostileFixtures::changeStreamInfoMd5(folder + "/wrong MD5.flac", [](char byte, int i) {
        return i == 5 ? char(byte ^ 1) : byte;
    }));
    QTest::newRow("MD5 in the header does not match")
        << "wrong MD5.flac"
        << "the source is damaged (its audio does not match the MD5 signature in its header)";
}

void TestHostileInputs::damagedSourcesInBothBatches() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString fixturePath = fixtures_.filePath("damaged/" + name);
    const QString stem = QFileInfo(name).completeBaseName();

    // The source's own test tool, an independent reader, agrees with the row.
    const auto flacTest = FlacFixtures::runTool("flac", {"-t", "-s", fixturePath});
    QVERIFY2((flacTest.exitCode == 0) == reason.isEmpty(), qPrintable(flacTest.output));

    TestEnvironment env;
    const QString tools = env.root() + "/tools";
    const QString in = env.root() + "/in";
    const QString windowOut = env.root() + "/window";
    const QString headlessOut = env.root() + "/headless";
    for (const QString& folder : {tools, in, windowOut, headlessOut}) {
        QVERIFY(QDir().mkpath(folder));
    }
    qputenv("TEMP", QFile::encodeName(tools));
    const QString source = in + "/" + name;
    QVERIFY(QFile::copy(fixturePath, source));

    // The window's batch.
    FakeConversionWindow window;
    window.folderText = windowOut;
    window.bitrate = "128 kbps";
    window.addFiles({source});
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(window);
    const QString windowSays =
        reason.isEmpty() ? QString("Done.")
                         : QString("Done. 0 of 1 file converted; 1 needs attention.\n\n%1: not "
                                   "converted: %2")
                               .arg(source, reason);
    QCOMPARE(env.prompts.closings(), QStringList{windowSays});
    QCOMPARE(FlacFixtures::entriesOf(windowOut),
             reason.isEmpty() ? QStringList{stem + ".mp3"} : QStringList());

    // The batch without a window.
    SilentOutput output;
    HeadlessBatch headless({128, 1, false}, output);
    const QString headlessResult = headlessOut + "/" + stem + ".mp3";
    headless.run({{source, headlessResult, {}}});
    QCOMPARE(headless.outcomes().size(), 1);
    QCOMPARE(headless.outcomes().first().reason, reason);
    QCOMPARE(headless.outcomes().first().state,
             reason.isEmpty() ? FileOutcome::State::Converted : FileOutcome::State::NotConverted);
    QCOMPARE(FlacFixtures::entriesOf(headlessOut),
             reason.isEmpty() ? QStringList{stem + ".mp3"} : QStringList());
    qunsetenv("TEMP");
}

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "test_hostile_inputs.moc"

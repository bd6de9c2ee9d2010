// `tessarine --convert` makes results that hold exactly the samples of their
// FLAC source: the program run as a user runs it, each result read by
// independent readers (ffmpeg decodes it honouring the LAME tag's delay and
// padding; mutagen names its encoder; metaflac counts the source).
#include "support/FlacFixtures.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using FlacFixtures::runTool;

namespace {

// A FLAC file of a tone holding exactly `samples` samples per channel.
bool makeSource(const QString& flac, qint64 samples, int rate, int channels) {
    const QString wav = flac + QStringLiteral(".wav");
    const auto made =
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                               .arg(rate)
                               .arg(double(samples) / rate + 1),
                           "-af", QStringLiteral("atrim=end_sample=%1").arg(samples), "-ac",
                           QString::number(channels), "-c:a", "pcm_s16le", "file:" + wav});
    if (made.exitCode != 0) {
        return false;
    }
    const auto encoded = runTool("flac", {"--silent", "-f", "-o", flac, wav});
    QFile::remove(wav);
    return encoded.exitCode == 0;
}

// STREAMINFO's 36-bit sample count (file bytes 21 to 25) set to `samples`:
// a header written before the end of the stream was known.
bool stateSamples(const QString& flac, qint64 samples) {
    QFile file(flac);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray head = file.read(26);
    if (head.size() != 26) {
        return false;
    }
    head[21] = char((quint8(head.at(21)) & 0xf0) | ((samples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i) {
        head[22 + i] = char((samples >> (8 * (3 - i))) & 0xff);
    }
    return file.seek(0) && file.write(head) == head.size();
}

// The samples per channel metaflac reads in STREAMINFO.
qint64 statedSamples(const QString& flac) {
    return runTool("metaflac", {"--show-total-samples", flac}).output.trimmed().toLongLong();
}

// Samples per channel ffmpeg decodes from a file, counted from its raw
// 16-bit output; -1 when ffmpeg fails.
qint64 decodedSamples(const QString& path, int channels) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStandardPaths::findExecutable("ffmpeg"),
                  {"-nostdin", "-v", "error", "-i", "file:" + path, "-f", "s16le", "-"});
    qint64 bytes = 0;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        bytes += process.readAllStandardOutput().size();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? bytes / (qint64(2) * channels)
               : -1;
}

// The result's sample rate as ffprobe reads it.
int sampleRateOf(const QString& path) {
    return runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                               "stream=sample_rate", "-of", "csv=p=0", "file:" + path})
        .output.trimmed()
        .toInt();
}

// The encoder mutagen reads in the result's info tag ("LAME 3.100").
QString encoderOf(const QString& mp3) {
    return runTool("/usr/bin/python3", {"-c",
                                        "import sys, mutagen.mp3\n"
                                        "print(mutagen.mp3.MP3(sys.argv[1]).info.encoder_info)",
                                        mp3})
        .output.trimmed();
}

// Makes the LAME tag of the MP3 at `mp3` (after its ID3v2 tag) state `fewer`
// samples less padding, with the tag's own CRC made again: the result then
// plays `fewer` samples longer than it was made, for every reader.
bool lessPadding(const QString& mp3, int fewer) {
    return runTool("/usr/bin/python3",
                   {"-c",
                    "import sys\n"
                    "p, n = sys.argv[1], int(sys.argv[2])\n"
                    "b = bytearray(open(p, 'rb').read())\n"
                    "s = 0\n"
                    "if b[:3] == b'ID3':\n"
                    "    s = 10 + ((b[6] & 127) << 21 | (b[7] & 127) << 14 | (b[8] & 127) << 7 | "
                    "(b[9] & 127))\n"
                    "l = b.index(b'LAME', s)\n"
                    "v = b[l + 21] << 16 | b[l + 22] << 8 | b[l + 23]\n"
                    "v = (v >> 12) << 12 | ((v & 4095) - n)\n"
                    "b[l + 21:l + 24] = bytes([v >> 16 & 255, v >> 8 & 255, v & 255])\n"
                    "crc = 0\n"
                    "for byte in b[s:l + 34]:\n"
                    "    crc ^= byte\n"
                    "    for _ in range(8):\n"
                    "        crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1\n"
                    "b[l + 34:l + 36] = bytes([crc >> 8, crc & 255])\n"
                    "open(p, 'wb').write(b)\n",
                    mp3, QString::number(fewer)})
               .exitCode == 0;
}

} // namespace

class TestConvertExact : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resultHoldsTheSourcesSamples_data();
    void resultHoldsTheSourcesSamples();
    void verifyExistingCountsExactly();

private:
    QString root() const { return dir_->path(); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestConvertExact::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    for (const char* folder : {"home", "config", "temp", "in", "out"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
}

void TestConvertExact::cleanup() {
    dir_.reset();
}

void TestConvertExact::resultHoldsTheSourcesSamples_data() {
    QTest::addColumn<qint64>("samples"); // what the source holds
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("stated"); // what its STREAMINFO states; -1: the same
    QTest::addColumn<QStringList>("asked");
    const qint64 frames = qint64(1152) * 300;
    const QStringList cbr{"--bitrate", "192"};
    for (const int tail : {0, 1, 29, 46, 47}) {
        QTest::addRow("44.1 kHz stereo, %d past a whole frame", tail)
            << frames + tail << 44100 << 2 << qint64(-1) << cbr;
    }
    QTest::newRow("48 kHz mono") << qint64(48000 * 7 + 29) << 48000 << 1 << qint64(-1) << cbr;
    QTest::newRow("44.1 kHz stereo, V2")
        << frames + 29 << 44100 << 2 << qint64(-1) << QStringList{"--vbr", "2"};
    // Every frame's checksum good and the MD5 matching: the frames are the
    // truth, the header was written before the end was known.
    QTest::newRow("STREAMINFO states half the samples")
        << frames + 29 << 44100 << 2 << (frames + 29) / 2 << cbr;
}

// The result decodes, as ffmpeg decodes it, to exactly the samples the source
// holds, and its info tag names LAME: readers that honour the tag's delay and
// padding only for LAME do so.
void TestConvertExact::resultHoldsTheSourcesSamples() {
    QFETCH(qint64, samples);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, stated);
    QFETCH(QStringList, asked);
    const QString source = root() + "/in/track.flac";
    QVERIFY(makeSource(source, samples, rate, channels));
    if (stated >= 0) {
        QVERIFY(stateSamples(source, stated));
        QCOMPARE(runTool("flac", {"--silent", "-t", source}).exitCode, 0);
    }
    QCOMPARE(statedSamples(source), stated >= 0 ? stated : samples);
    const ProgramRun run =
        PrivateRun::run(root(), QStringList{"--convert", "--output", root() + "/out"} + asked +
                                    QStringList{source});
    QVERIFY2(run.exitCode == 0, qPrintable(run.both()));
    const QString result = root() + "/out/track.mp3";
    QVERIFY2(QFile::exists(result), qPrintable(run.both()));
    QCOMPARE(sampleRateOf(result), rate);
    QCOMPARE(decodedSamples(result, channels), samples);
    const QString encoder = encoderOf(result);
    QVERIFY2(encoder.startsWith("LAME"), qPrintable(encoder));
    qInfo("%s: source %lld samples, result %lld, encoder \"%s\"", QTest::currentDataTag(),
          qlonglong(samples), qlonglong(decodedSamples(result, channels)), qPrintable(encoder));
    // Nothing but the result is left in the output folder.
    QCOMPARE(QDir(root() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"track.mp3"});
}

// A result of ours that plays a few samples longer than its source (its LAME
// tag's padding lowered, as ffmpeg decodes it) passes the header checks of
// --skip-existing; --verify-existing decodes it whole, counts exactly, and
// converts it again.
void TestConvertExact::verifyExistingCountsExactly() {
    const QString source = root() + "/in/track.flac";
    const QString result = root() + "/out/track.mp3";
    const qint64 samples = qint64(1152) * 200 + 29;
    QVERIFY(makeSource(source, samples, 44100, 2));
    const QStringList arguments{"--convert", "--skip-existing", "--output", root() + "/out"};
    ProgramRun run = PrivateRun::run(root(), arguments + QStringList{source});
    QVERIFY2(run.exitCode == 0, qPrintable(run.both()));
    QCOMPARE(decodedSamples(result, 2), samples);
    QVERIFY(lessPadding(result, 10));
    QCOMPARE(decodedSamples(result, 2), samples + 10);
    run = PrivateRun::run(root(), arguments + QStringList{source});
    QVERIFY2(run.out.startsWith("1/1 up to date: " + source), qPrintable(run.both()));
    run = PrivateRun::run(root(), arguments + QStringList{"--verify-existing", source});
    QVERIFY2(run.out.startsWith("1/1 converted: " + source), qPrintable(run.both()));
    QCOMPARE(decodedSamples(result, 2), samples);
}

QTEST_GUILESS_MAIN(TestConvertExact)
#include "test_convert_exact.moc"

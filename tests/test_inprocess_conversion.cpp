// The in-process conversion of one file: libFLAC decoding and judging the
// source, libmp3lame encoding the result with its LAME info tag. Sources are
// made with ffmpeg and flac at test time; results are read with readers of
// their own (ffmpeg decoding them, mutagen, ffprobe, `flac -t` for sources),
// never with the code that wrote them.
#include "convert/ResultTags.h"
#include "convert/inprocess/Conversion.h"

#include "support/FlacFixtures.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using FlacFixtures::bytesOf;
using FlacFixtures::runTool;
using InProcess::Conversion;
using InProcess::EncodeOptions;
using Outcome = InProcess::Conversion::Outcome;

Q_DECLARE_METATYPE(InProcess::Conversion::Outcome)

namespace {

constexpr qint64 FrameSamples = 1152;

// A 440 Hz tone of exactly `samples` samples per channel, as a WAV file of the
// given depth (8 bits: unsigned, as WAV keeps them), then encoded by flac.
bool makeSource(const QString& flac, qint64 samples, int rate = 44100, int channels = 2,
                int bits = 16) {
    const QString wav = flac + QStringLiteral(".wav");
    const QString codec =
        bits == 8 ? QStringLiteral("pcm_u8") : QStringLiteral("pcm_s%1le").arg(bits);
    const auto made =
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                               .arg(rate)
                               .arg(double(samples) / rate + 1),
                           "-af", QStringLiteral("atrim=end_sample=%1").arg(samples), "-ac",
                           QString::number(channels), "-c:a", codec, "file:" + wav});
    if (made.exitCode != 0) {
        return false;
    }
    const auto encoded = runTool("flac", {"--silent", "-f", "-o", flac, wav});
    QFile::remove(wav);
    return encoded.exitCode == 0;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A PICTURE metadata block put right after STREAMINFO (which stays first).
QByteArray withPicture(QByteArray flac, const QByteArray& mime, const QByteArray& data) {
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    QByteArray body = be32(3) + be32(quint32(mime.size())) + mime + be32(5) + "Cover" + be32(1) +
                      be32(1) + be32(24) + be32(0) + be32(quint32(data.size())) + data;
    const bool streamInfoWasLast = (quint8(flac.at(4)) & 0x80) != 0;
    flac[4] = char(quint8(flac.at(4)) & 0x7f);
    QByteArray header(4, '\0');
    header[0] = char((streamInfoWasLast ? 0x80 : 0) | 6);
    header[1] = char((body.size() >> 16) & 0xff);
    header[2] = char((body.size() >> 8) & 0xff);
    header[3] = char(body.size() & 0xff);
    return flac.insert(42, header + body);
}

// STREAMINFO's 36-bit sample count (file bytes 21 to 25) set to `samples`.
QByteArray withStatedSamples(QByteArray flac, qint64 samples) {
    flac[21] = char((quint8(flac.at(21)) & 0xf0) | ((samples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i) {
        flac[22 + i] = char((samples >> (8 * (3 - i))) & 0xff);
    }
    return flac;
}

// Samples per channel ffmpeg decodes from a file (it honours the LAME tag's
// delay and padding), counted from its raw 16-bit output.
qint64 ffmpegSamples(const QString& path, int channels) {
    QProcess process;
    process.start(QStandardPaths::findExecutable("ffmpeg"),
                  {"-nostdin", "-v", "error", "-i", "file:" + path, "-f", "s16le", "-"});
    qint64 bytes = 0;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        bytes += process.readAllStandardOutput().size();
    }
    return process.exitCode() == 0 ? bytes / (qint64(2) * channels) : -1;
}

// mutagen's reading of an MP3: samples (its length times its rate), bitrate
// mode, sample rate, channels, bitrate, encoder and channel mode (1: joint
// stereo, 3: mono).
QStringList mutagenFacts(const QString& path) {
    const auto run =
        runTool("/usr/bin/python3",
                {"-c",
                 "import sys; from mutagen.mp3 import MP3; i = MP3(sys.argv[1]).info; "
                 "print(round(i.length * i.sample_rate), str(i.bitrate_mode).split('.')[-1], "
                 "i.sample_rate, i.channels, i.bitrate, i.encoder_info, i.mode, sep='|')",
                 path});
    return run.output.trimmed().split('|');
}

// The encoder's 9 characters in the LAME extension of the result's first frame,
// a little after its "Xing" or "Info" header (LAME's frames also carry its name
// in their spare bits, further on).
QByteArray encoderString(const QByteArray& mp3) {
    qsizetype header = mp3.left(64).indexOf("Info");
    header = header < 0 ? mp3.left(64).indexOf("Xing") : header;
    const qsizetype at = header < 0 ? -1 : mp3.mid(header, 160).indexOf("LAME");
    return at < 0 ? QByteArray() : mp3.mid(header + at, 9);
}

// Converts `source` into `result` in this thread.
Conversion convertFile(const QString& source, const QString& result, const EncodeOptions& options,
                       const std::atomic<bool>& stop) {
    QFile in(source);
    QFile out(result);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        return {};
    }
    return InProcess::convert(in.handle(), out.handle(), options, stop);
}

Conversion convertFile(const QString& source, const QString& result,
                       const EncodeOptions& options = {}) {
    const std::atomic<bool> stop{false};
    return convertFile(source, result, options, stop);
}

bool flacTestPasses(const QString& path) {
    return runTool("flac", {"--silent", "-t", path}).exitCode == 0;
}

} // namespace

class TestInprocessConversion : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    void initTestCase();
    void resultHoldsExactlyTheSource_data();
    void resultHoldsExactlyTheSource();
    void judgesTheSource_data();
    void judgesTheSource();
    void otherFormatsAreLeftToAnotherReader_data();
    void otherFormatsAreLeftToAnotherReader();
    void lowestBitrateHasNoRoomForTheTag();
    void tagStepKeepsTheExactCount();
    void stopEndsWithinASecond();
    void conversionsOnSeveralThreadsDoNotMeet();
    void failedWriteIsReported();
};

void TestInprocessConversion::initTestCase() {
    QVERIFY(dir_.isValid());
    for (const char* tool : {"ffmpeg", "ffprobe", "flac"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        }
    }
    if (!mutagenFacts(QStringLiteral("/nonexistent")).join("").contains("No such file")) {
        QSKIP("python3-mutagen is not installed (scripts/install-deps installs it)");
    }
}

void TestInprocessConversion::resultHoldsExactlyTheSource_data() {
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("kbps");     // constant bitrate; 0 with a VBR level
    QTest::addColumn<int>("vbrLevel"); // -1 at a constant bitrate
    QTest::addColumn<int>("resultRate");
    QTest::addColumn<qint64>("resultSamples");
    const qint64 whole = 38 * FrameSamples;
    for (const qint64 tail : {0, 1, 29, 46, 47}) {
        QTest::addRow("44.1 kHz stereo, tail %lld", tail)
            << whole + tail << 44100 << 2 << 16 << 192 << -1 << 44100 << whole + tail;
    }
    QTest::newRow("48 kHz mono, tail 40")
        << 41 * FrameSamples + 40 << 48000 << 1 << 16 << 128 << -1 << 48000 << 47272LL;
    QTest::newRow("24-bit") << whole + 29 << 44100 << 2 << 24 << 256 << -1 << 44100 << 43805LL;
    QTest::newRow("8-bit mono") << whole + 1 << 44100 << 1 << 8 << 128 << -1 << 44100 << 43777LL;
    QTest::newRow("32-bit") << whole + 46 << 44100 << 2 << 32 << 320 << -1 << 44100 << 43822LL;
    QTest::newRow("VBR -V 0") << whole + 1 << 44100 << 2 << 16 << 0 << 0 << 44100 << 43777LL;
    QTest::newRow("VBR -V 2") << whole + 29 << 44100 << 2 << 24 << 0 << 2 << 44100 << 43805LL;
    QTest::newRow("VBR -V 9") << whole + 47 << 44100 << 2 << 16 << 0 << 9 << 44100 << 43823LL;
    // LAME resamples: a rate MP3 does not have (96 029 samples, 48 014.5 at
    // 48 kHz), and a bitrate LAME writes at 24 kHz (43 822 x 24/44.1 = 23 848.7);
    // its resampler's counts, within one sample of those.
    QTest::newRow("96 kHz, 24-bit") << 96029LL << 96000 << 2 << 24 << 192 << -1 << 48000 << 48015LL;
    QTest::newRow("44.1 kHz at 64 kbit/s")
        << whole + 46 << 44100 << 2 << 16 << 64 << -1 << 24000 << 23849LL;
}

// The result plays exactly the source's samples, as an independent reader
// counts them, at the asked bitrate, with LAME named in its info tag.
void TestInprocessConversion::resultHoldsExactlyTheSource() {
    QFETCH(qint64, samples);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, kbps);
    QFETCH(int, vbrLevel);
    QFETCH(int, resultRate);
    QFETCH(qint64, resultSamples);
    const QString source = path(QStringLiteral("exact.flac"));
    const QString result = path(QStringLiteral("exact.mp3"));
    QVERIFY(makeSource(source, samples, rate, channels, bits));

    const Conversion conversion = convertFile(source, result, EncodeOptions{kbps, vbrLevel});
    QCOMPARE(conversion.outcome, Outcome::Converted);
    QVERIFY(conversion.clean);
    QVERIFY(conversion.complete);
    QCOMPARE(conversion.source.bitsPerSample, bits);
    QCOMPARE(conversion.source.statedSamples, samples);
    QCOMPARE(conversion.decodedSamples, samples);
    QVERIFY(conversion.exact);

    const qint64 decoded = ffmpegSamples(result, channels);
    const QStringList mutagen = mutagenFacts(result);
    QCOMPARE(mutagen.size(), 7);
    const QByteArray encoder = encoderString(bytesOf(result));
    qInfo("source %lld samples; ffmpeg decodes %lld, mutagen %s; encoder \"%s\" (mutagen: %s)",
          samples, decoded, qPrintable(mutagen.at(0)), encoder.constData(),
          qPrintable(mutagen.at(5)));
    QCOMPARE(mutagen.at(2).toInt(), resultRate);
    QCOMPARE(decoded, resultSamples);
    QCOMPARE(mutagen.at(0).toLongLong(), resultSamples);
    QCOMPARE(encoder, QByteArray("LAME3.100"));
    QCOMPARE(mutagen.at(3).toInt(), channels);
    QCOMPARE(mutagen.at(6).toInt(), channels == 1 ? 3 : 1);
    QCOMPARE(mutagen.at(1), vbrLevel >= 0 ? QString("VBR") : QString("CBR"));
    if (vbrLevel < 0) {
        QCOMPARE(FlacFixtures::probe(result).bitRate, qint64(kbps) * 1000);
        QCOMPARE(conversion.resultKbps, kbps);
    } else {
        // The average the stage tells, against mutagen's (bits per second).
        const double average = mutagen.at(4).toDouble() / 1000;
        QVERIFY2(qAbs(conversion.resultKbps - average) <= average / 20,
                 qPrintable(QStringLiteral("%1 and %2").arg(conversion.resultKbps).arg(average)));
    }
    QVERIFY(bytesOf(result).left(2000).contains(vbrLevel >= 0 ? "Xing" : "Info"));
    // The audio comes through at its level whatever its depth (the source read
    // by flac: this ffmpeg does not decode 32-bit FLAC).
    const QString decodedSource = path(QStringLiteral("exact.wav"));
    QCOMPARE(runTool("flac", {"--silent", "-d", "-f", "-o", decodedSource, source}).exitCode, 0);
    const double sourceLevel = FlacFixtures::meanVolume(decodedSource);
    const double resultLevel = FlacFixtures::meanVolume(result);
    QVERIFY2(qAbs(sourceLevel - resultLevel) < 1.0,
             qPrintable(QStringLiteral("%1 dB, then %2 dB").arg(sourceLevel).arg(resultLevel)));
}

void TestInprocessConversion::judgesTheSource_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("md5Differs");
    QTest::addColumn<bool>("flacTestPasses");
    QTest::newRow("sound") << "none" << 16 << true << true << false << true;
    QTest::newRow("bytes flipped mid-file") << "flipped" << 16 << false << true << true << false;
    QTest::newRow("24-bit, MD5 differs") << "md5" << 24 << false << true << true << false;
    QTest::newRow("no MD5 stated") << "no md5" << 16 << true << true << false << true;
    QTest::newRow("cut short") << "cut" << 16 << false << false << true << false;
    QTest::newRow("states fewer samples than held")
        << "fewer" << 16 << true << true << false << true;
    QTest::newRow("0-byte PNG") << "empty png" << 16 << true << true << false << true;
    QTest::newRow("garbage JPEG") << "garbage jpeg" << 16 << true << true << false << true;
    QTest::newRow("picture without MIME type") << "no mime" << 16 << true << true << false << true;
    QTest::newRow("picture block overrunning itself")
        << "overrun" << 16 << true << true << false << true;
    // `flac -t` reports the tag as a loss of sync; the audio is whole and its MD5 matches.
    QTest::newRow("ID3v1 tag after the audio") << "id3v1" << 16 << true << true << false << false;
}

// The verdict on the source comes from its audio alone: frame CRCs, the MD5
// and the sample count; `flac -t` agrees. A source that states fewer samples
// than its sound frames hold is decoded and converted whole.
void TestInprocessConversion::judgesTheSource() {
    QFETCH(QString, damage);
    QFETCH(int, bits);
    QFETCH(bool, clean);
    QFETCH(bool, complete);
    QFETCH(bool, md5Differs);
    QFETCH(bool, flacTestPasses);
    const QString source = path(QStringLiteral("judged.flac"));
    const QString result = path(QStringLiteral("judged.mp3"));
    const qint64 held = 10 * 44100 + 29;
    QVERIFY(makeSource(source, held, 44100, 2, bits));
    QByteArray bytes = bytesOf(source);
    qint64 stated = held;
    qint64 decoded = held;
    if (damage == "flipped") {
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) {
            bytes[i] = char(~bytes.at(i));
        }
        decoded = -1;
    } else if (damage == "md5") {
        bytes[26] = char(bytes.at(26) ^ 0x01);
    } else if (damage == "no md5") {
        bytes.replace(26, 16, QByteArray(16, '\0'));
    } else if (damage == "cut") {
        bytes.truncate(bytes.size() * 6 / 10);
        decoded = -1;
    } else if (damage == "fewer") {
        stated = held / 2;
        bytes = withStatedSamples(bytes, stated);
    } else if (damage == "overrun") {
        // The MIME type's length (after the block's header and picture type) far
        // beyond the block.
        bytes = withPicture(bytes, "image/png", QByteArray(100, '\x5a'));
        bytes.replace(42 + 4 + 4, 4, QByteArray("\x7f\xff\xff\xf0", 4));
    } else if (damage == "id3v1") {
        bytes += "TAG" + QByteArray(125, ' ');
    } else if (damage == "empty png") {
        bytes = withPicture(bytes, "image/png", QByteArray());
    } else if (damage == "garbage jpeg") {
        bytes = withPicture(bytes, "image/jpeg", QByteArray(3000, '\x5a'));
    } else if (damage == "no mime") {
        bytes = withPicture(bytes, QByteArray(), QByteArray("\x89PNG\r\n\x1a\n", 8));
    }
    QVERIFY(writeBytes(source, bytes));
    QCOMPARE(::flacTestPasses(source), flacTestPasses);

    const Conversion conversion = convertFile(source, result);
    QCOMPARE(conversion.outcome, Outcome::Converted);
    QCOMPARE(conversion.clean, clean);
    QCOMPARE(conversion.complete, complete);
    QCOMPARE(conversion.md5Mismatch, md5Differs);
    QCOMPARE(conversion.source.md5.isEmpty(), damage == "no md5");
    QCOMPARE(conversion.source.statedSamples, stated);
    QStringList errors;
    for (const InProcess::DecodeError& error : conversion.decoderErrors) {
        errors << QStringLiteral("%1 at %2").arg(error.word).arg(error.atSample);
    }
    qInfo("%s", qPrintable(errors.join(", ")));
    // A frame's damage, the stream's end in the middle of a frame, or the loss
    // of sync on the bytes after the last frame (told, but no damage).
    QCOMPARE(errors.isEmpty(), damage != "flipped" && damage != "cut" && damage != "id3v1");
    if (decoded >= 0) {
        QCOMPARE(conversion.decodedSamples, decoded);
    } else if (damage == "cut") {
        QVERIFY(conversion.decodedSamples < held * 7 / 10);
    } else {
        QVERIFY(conversion.decodedSamples <= held);
    }
    // The result holds what was decoded, whatever the verdict on the source.
    QVERIFY(conversion.exact);
    if (clean) {
        QCOMPARE(ffmpegSamples(result, 2), held);
    }
}

void TestInprocessConversion::otherFormatsAreLeftToAnotherReader_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("WAV named .flac") << "wav" << Outcome::NotFlac;
    QTest::newRow("MP3 named .flac") << "mp3" << Outcome::NotFlac;
    QTest::newRow("marker, then no STREAMINFO") << "marker" << Outcome::NotFlac;
    QTest::newRow("STREAMINFO, then nothing") << "header only" << Outcome::UnreadableSource;
    QTest::newRow("six channels") << "six" << Outcome::UnsupportedSource;
}

void TestInprocessConversion::otherFormatsAreLeftToAnotherReader() {
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);
    const QString source = path(QStringLiteral("other.flac"));
    const QString result = path(QStringLiteral("other.mp3"));
    if (kind == "marker") {
        QVERIFY(FlacFixtures::makeCorruptFlac(source));
    } else if (kind == "six") {
        QVERIFY(makeSource(source, 44100, 44100, 6));
    } else {
        QVERIFY(makeSource(source, 44100));
        if (kind == "header only") {
            QVERIFY(writeBytes(source, bytesOf(source).left(42)));
        } else {
            const QString other = path(QStringLiteral("other.") + kind);
            QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + source,
                                        "file:" + other})
                         .exitCode,
                     0);
            QVERIFY(writeBytes(source, bytesOf(other)));
        }
    }
    const Conversion conversion = convertFile(source, result);
    QCOMPARE(conversion.outcome, outcome);
    QCOMPARE(QFileInfo(result).size(), qint64(0));
}

// At 32 kbit/s stereo LAME writes 16 kHz frames too small for its info tag:
// the result plays, but its exact count cannot be read, and is not claimed.
void TestInprocessConversion::lowestBitrateHasNoRoomForTheTag() {
    const QString source = path(QStringLiteral("low.flac"));
    const QString result = path(QStringLiteral("low.mp3"));
    QVERIFY(makeSource(source, 44100 + 29));
    const Conversion conversion = convertFile(source, result, EncodeOptions{32, -1});
    QCOMPARE(conversion.outcome, Outcome::Converted);
    QVERIFY(conversion.clean);
    QVERIFY(!conversion.result.found);
    QVERIFY(!conversion.exact);
    const QStringList mutagen = mutagenFacts(result);
    QCOMPARE(mutagen.size(), 7);
    QCOMPARE(mutagen.at(2), QString("16000"));
    QCOMPARE(mutagen.at(4), QString("32000"));
    QVERIFY(!bytesOf(result).contains("Info"));
    QVERIFY(ffmpegSamples(result, 2) >= 16000);
}

// The result holds the audio alone; the tag step then puts an ID3v2 tag in
// front of it (rewriting the file), and the info tag still counts exactly.
void TestInprocessConversion::tagStepKeepsTheExactCount() {
    const QString source = path(QStringLiteral("tagged.flac"));
    const QString result = path(QStringLiteral("tagged.mp3"));
    const qint64 samples = 38 * FrameSamples + 29;
    QVERIFY(makeSource(source, samples));
    QVERIFY(writeBytes(source, withPicture(bytesOf(source), "image/jpeg", QByteArray(5000, 'j'))));
    QCOMPARE(runTool("metaflac", {"--set-tag=TITLE=Tagged Tone", source}).exitCode, 0);
    const Conversion conversion = convertFile(source, result);
    QCOMPARE(conversion.outcome, Outcome::Converted);
    QVERIFY(conversion.exact);
    QCOMPARE(ResultTags::copy(source, result, ResultMark::made({}, 192, -1)).failure, QString());

    const QByteArray bytes = bytesOf(result);
    QVERIFY(bytes.startsWith("ID3"));
    QCOMPARE(FlacFixtures::probe(result).tags.value("title"), QString("Tagged Tone"));
    QCOMPARE(ffmpegSamples(result, 2), samples);
    QCOMPARE(mutagenFacts(result).value(0).toLongLong(), samples);
    // The audio begins after the tag: 10 bytes and the size in four 7-bit bytes.
    const qsizetype audio = 10 + ((qsizetype(bytes.at(6)) << 21) | (qsizetype(bytes.at(7)) << 14) |
                                  (qsizetype(bytes.at(8)) << 7) | qsizetype(bytes.at(9)));
    QCOMPARE(encoderString(bytes.mid(audio)), QByteArray("LAME3.100"));
}

// A raised stop flag ends a long conversion within a second.
void TestInprocessConversion::stopEndsWithinASecond() {
    const QString source = path(QStringLiteral("long.flac"));
    const qint64 samples = 240LL * 44100;
    QVERIFY(makeSource(source, samples));
    std::atomic<bool> stop{false};
    Conversion conversion;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        conversion = convertFile(source, path(QStringLiteral("long.mp3")), {}, stop);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool endedEarly = done;
    QElapsedTimer sinceStop;
    sinceStop.start();
    stop = true;
    worker.join();
    const qint64 waited = sinceStop.elapsed();
    qInfo("ended %lld ms after the stop", waited);
    QVERIFY(!endedEarly);
    QVERIFY2(waited < 1000, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    QCOMPARE(conversion.outcome, Outcome::Stopped);
    QVERIFY(conversion.decodedSamples > 0);
    QVERIFY(conversion.decodedSamples < samples);
}

// Two conversions at once on two threads make the same bytes as one alone.
void TestInprocessConversion::conversionsOnSeveralThreadsDoNotMeet() {
    const QString first = path(QStringLiteral("first.flac"));
    const QString second = path(QStringLiteral("second.flac"));
    QVERIFY(makeSource(first, 20 * 44100 + 1));
    QVERIFY(makeSource(second, 15 * 48000 + 46, 48000, 1, 24));
    const Conversion alone = convertFile(first, path(QStringLiteral("alone.mp3")));
    QCOMPARE(alone.outcome, Outcome::Converted);
    Conversion a;
    Conversion b;
    std::thread one([&] { a = convertFile(first, path(QStringLiteral("a.mp3"))); });
    std::thread two([&] { b = convertFile(second, path(QStringLiteral("b.mp3"))); });
    one.join();
    two.join();
    QCOMPARE(a.outcome, Outcome::Converted);
    QCOMPARE(b.outcome, Outcome::Converted);
    QVERIFY(a.exact && b.exact);
    QCOMPARE(bytesOf(path(QStringLiteral("a.mp3"))), bytesOf(path(QStringLiteral("alone.mp3"))));
    QCOMPARE(ffmpegSamples(path(QStringLiteral("b.mp3")), 1), 15 * 48000 + 46);
}

// A result that cannot be written is said to be so, with the error number.
void TestInprocessConversion::failedWriteIsReported() {
    const QString source = path(QStringLiteral("write.flac"));
    const QString result = path(QStringLiteral("write.mp3"));
    QVERIFY(makeSource(source, 44100));
    QVERIFY(writeBytes(result, QByteArray()));
    QFile in(source);
    QFile out(result);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(out.open(QIODevice::ReadOnly)); // a descriptor that cannot write
    const std::atomic<bool> stop{false};
    const Conversion conversion = InProcess::convert(in.handle(), out.handle(), {}, stop);
    QCOMPARE(conversion.outcome, Outcome::WriteFailed);
    QCOMPARE(conversion.errorNumber, EBADF);
}

QTEST_GUILESS_MAIN(TestInprocessConversion)
#include "test_inprocess_conversion.moc"

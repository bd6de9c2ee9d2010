// The pieces that decide and word what became of each file, without running a
// tool: the bounded error output, the MP3 bitrate rule, ffmpeg's decode report,
// the three states, the reasons in words and the closing message.
#include "convert/FfmpegCommand.h"
#include "convert/FlacHeader.h"
#include "convert/Mp3Bitrates.h"
#include "convert/Reasons.h"
#include "convert/ResultCheck.h"
#include "convert/ToolOutput.h"
#include "convert/window/ConversionFailures.h"
#include "system/AppError.h"
#include "system/HeldFolder.h"

#include <QtTest>

#include <algorithm>

using ResultCheck::AudioReading;
using ResultCheck::State;

// The declaration lets State serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(ResultCheck::State)

namespace {

// A clean 20-second reading of the given codec, rate and bitrate.
AudioReading clean(const QString& codec, int rate, int kbps = 0, double seconds = 20.0) {
    // Exit code 0, one name for format and codec, and one length for declared, end and decoded
    // seconds give a reading with nothing for the checks to object to. Rows copy it and change one
    // field. kbps defaults to 0, as for a source.
    AudioReading r;
    r.exitCode = 0;
    r.format = codec;
    r.codec = codec;
    r.sampleRate = rate;
    r.kbps = kbps;
    r.declaredSeconds = seconds;
    r.endSeconds = seconds;
    r.decodedSeconds = seconds;
    return r;
}

// ffmpeg's own words, as it writes them with "-loglevel level+info", for a FLAC
// cut off at 9.6 of 20 seconds.
const QStringList TruncatedFlacLog = {
    "[info] Input #0, flac, from 'file:/m/cut, from here.flac':",
    "[info]   Metadata:",
    "[info]     encoder         : Lavf59.27.100",
    "[info]   Duration: 00:00:20.00, start: 0.000000, bitrate: 51 kb/s",
    "[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16",
    "[info] Stream mapping:",
    "[info]   Stream #0:0 -> #0:0 (flac (native) -> pcm_s16le (native))",
    "[info] Output #0, null, to 'pipe:':",
    "[info]   Stream #0:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s",
    "[flac @ 0x560ca3ea4f80] [error] invalid residual",
    "[flac @ 0x560ca3ea4f80] [error] decode_frame() failed",
    "[error] Error while decoding stream #0:0: Invalid data found when processing input",
    "[info] size=N/A time=00:00:09.61 bitrate=N/A speed= 749x",
    "[Parsed_volumedetect_1 @ 0x560ca3eb1680] [info] n_samples: 423936",
};

// What ffmpeg writes on its standard output in the same run: the progress
// report's last block, the MD5 of the decoded samples among its lines.
const QByteArray TruncatedFlacReport = "bitrate=N/A\n"
                                       "total_size=N/A\n"
                                       "out_time_us=104490\n"
                                       "progress=continue\n"
                                       "MD5=93adebece57edbb73327ec85f9c1fd70\n"
                                       "bitrate=N/A\n"
                                       "total_size=N/A\n"
                                       "out_time_us=9613061\n"
                                       "out_time_ms=9613061\n"
                                       "out_time=00:00:09.613061\n"
                                       "progress=end\n";

} // namespace

// Each slot feeds fixed lines, bytes or readings into the parsing, bitrate and wording functions
// and compares what comes back. No tool process is started.
class TestResultCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toolOutputKeepsFirstAndLastLinesOnly();
    void toolOutputKeepsTheInputsLinesAfterManyTags();
    void toolOutputKeepsLinesInTheirOrder_data();
    void toolOutputKeepsLinesInTheirOrder();
    void toolOutputSplitsAndCutsLines();
    void bitrateRule_data();
    void bitrateRule();
    void readsFfmpegsDecodeReport();
    void clockText_data();
    void clockText();
    void threeStates_data();
    void threeStates();
    void bitrateAskedAsANumber_data();
    void bitrateAskedAsANumber();
    void bitrateForeseenFromTheHeader_data();
    void bitrateForeseenFromTheHeader();
    void reasonsFromToolOutput_data();
    void reasonsFromToolOutput();
    void toolThatCannotStart_data();
    void toolThatCannotStart();
    void folderThatCannotBeWrittenIn_data();
    void folderThatCannotBeWrittenIn();
    void unsafeFolderOnTheWay();
    void closingMessage_data();
    void closingMessage();
};

void TestResultCheck::toolOutputKeepsFirstAndLastLinesOnly() {
    ToolOutput out;
    constexpr int Written = 200000;
    for (int i = 0; i < Written; ++i) {
        out.append(QByteArray("line ") + QByteArray::number(i) + '\n');
    }
    out.finish();
    const QStringList kept = out.lines();
    QCOMPARE(kept.size(), ToolOutput::HeadLines + ToolOutput::TailLines);
    QCOMPARE(kept.first(), QString("line 0"));
    QCOMPARE(kept.at(ToolOutput::HeadLines - 1), QString("line 39"));
    QCOMPARE(kept.at(ToolOutput::HeadLines), QString("line 199960"));
    QCOMPARE(kept.last(), QString("line 199999"));
    QCOMPARE(out.droppedLines(), qint64(Written - kept.size()));
}

// A source with many tags: ffmpeg lists every one under its input, and the
// length and stream lines after them must still be kept for the check.
void TestResultCheck::toolOutputKeepsTheInputsLinesAfterManyTags() {
    // The head holds the Input and Metadata lines plus FIELD0 to FIELD37. The tail is filled by
    // the hundred progress lines, each ended by a carriage return, and the n_samples line.
    // Position alone would keep neither the Duration line nor the Stream line, so their presence
    // shows ToolOutput keeps them for what they say, while FIELD299 is dropped.
    ToolOutput out;
    out.append("[info] Input #0, flac, from 'file:a.flac':\n[info]   Metadata:\n");
    for (int i = 0; i < 300; ++i) {
        out.append(QByteArray("[info]     FIELD") + QByteArray::number(i) + "  : value\n");
    }
    out.append("[info]   Duration: 00:00:01.00, start: 0.000000, bitrate: 166 kb/s\n"
               "[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n"
               "[info]     Metadata:\n[info]       comment         : Cover (front)\n"
               "[info] Stream mapping:\n");
    for (int i = 0; i < 100; ++i) {
        out.append("[info] size=N/A time=00:00:00.10 bitrate=N/A\r");
    }
    out.append("[Parsed_volumedetect_1 @ 0x5] [info] n_samples: 44100\n");
    out.finish();
    const QStringList kept = out.lines();
    QCOMPARE(kept.mid(0, 3), (QStringList{"[info] Input #0, flac, from 'file:a.flac':",
                                          "[info]   Metadata:", "[info]     FIELD0  : value"}));
    QVERIFY2(kept.contains("[info]   Duration: 00:00:01.00, start: 0.000000, bitrate: 166 kb/s"),
             qPrintable(kept.join('\n')));
    QVERIFY(kept.contains("[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16"));
    QVERIFY(!kept.contains("[info]     FIELD299  : value"));
    QCOMPARE(kept.last(), QString("[Parsed_volumedetect_1 @ 0x5] [info] n_samples: 44100"));
    // The parse of what was kept must still give codec, rate and the declared length.
    // decodedSeconds is 1.0 because n_samples 44100 divided by 44100 Hz is one second.
    const ResultCheck::AudioReading reading = FfmpegCommand::parseDecodeOutput(kept, 0);
    QCOMPARE(reading.codec, QString("flac"));
    QCOMPARE(reading.sampleRate, 44100);
    QCOMPARE(reading.declaredSeconds, 1.0);
    QCOMPARE(reading.decodedSeconds, 1.0);
}

// Whatever number of lines a tool writes, the kept ones are the first forty and
// the last forty, each part in the order written, whichever line the tail's
// ring happens to begin at.
void TestResultCheck::toolOutputKeepsLinesInTheirOrder_data() {
    QTest::addColumn<int>("written");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("head full") << 40;
    QTest::newRow("one line into the tail") << 41;
    QTest::newRow("head and tail full") << 80;
    QTest::newRow("one line dropped") << 81;
    QTest::newRow("the ring turned 17 lines") << 97;
    QTest::newRow("the ring turned 39 lines") << 159;
    QTest::newRow("the ring turned once") << 160;
    QTest::newRow("long output") << 12345;
}

void TestResultCheck::toolOutputKeepsLinesInTheirOrder() {
    QFETCH(int, written);
    ToolOutput out;
    for (int i = 0; i < written; ++i) {
        out.append(QByteArray("line ") + QByteArray::number(i) + '\n');
    }
    out.finish();
    QStringList expected;
    for (int i = 0; i < std::min(written, 40); ++i) {
        expected.append(QString("line %1").arg(i));
    }
    for (int i = std::max(40, written - 40); i < written; ++i) {
        expected.append(QString("line %1").arg(i));
    }
    QCOMPARE(out.lines(), expected);
    QCOMPARE(out.droppedLines(), qint64(std::max(0, written - 80)));
}

// A carriage return ends a line, "\r\n" counts as one break and a blank line is not kept, so
// kept.at(1) is the size=2 line. "[err" waits for the next piece and joins it. The
// five-million-character run is cut to LineChars followed by "...". "last words" appears only
// after finish, which takes the count from 4 to 5.
void TestResultCheck::toolOutputSplitsAndCutsLines() {
    ToolOutput out;
    // A progress line rewritten with carriage returns, a line split across two
    // pieces, blank lines, and one endless line without any break.
    out.append("size=1 time=00:00:01.00\rsize=2 time=00:00:02.00\r\n\n[err");
    out.append("or] No space left on device\n");
    out.append(QByteArray(5'000'000, 'x'));
    out.append("\nlast words");
    QCOMPARE(out.lines().size(), 4); // the last line is not ended yet
    out.finish();
    const QStringList kept = out.lines();
    QCOMPARE(kept.size(), 5);
    QCOMPARE(kept.at(0), QString("size=1 time=00:00:01.00"));
    QCOMPARE(kept.at(2), QString("[error] No space left on device"));
    QCOMPARE(kept.at(3), QString(ToolOutput::LineChars, 'x') + "...");
    QCOMPARE(kept.at(4), QString("last words"));
}

// Each row gives the asked kbps at a sample rate, whether that bitrate exists there, and what
// nearest returns. 144 at 44.1 kHz lies 16 from both 128 and 160 and goes to 128, so a tie goes
// down. 100 goes to 96, 4 away, rather than 112, 12 away. Asks above the rate's top are clamped to
// it, as in 999 → 320 and 80 → 64.
void TestResultCheck::bitrateRule_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("written"); // what LAME writes when asked for kbps
    QTest::newRow("128 at 44.1 kHz") << 44100 << 128 << true << 128;
    QTest::newRow("144 at 44.1 kHz: the lower neighbour") << 44100 << 144 << false << 128;
    QTest::newRow("144 at 48 kHz") << 48000 << 144 << false << 128;
    QTest::newRow("144 at 22.05 kHz") << 22050 << 144 << true << 144;
    QTest::newRow("320 at 32 kHz") << 32000 << 320 << true << 320;
    QTest::newRow("8 at 32 kHz: MPEG-1 starts at 32") << 32000 << 8 << false << 32;
    QTest::newRow("320 at 24 kHz: MPEG-2 ends at 160") << 24000 << 320 << false << 160;
    QTest::newRow("320 at 8 kHz: LAME ends at 64") << 8000 << 320 << false << 64;
    QTest::newRow("80 at 11.025 kHz") << 11025 << 80 << false << 64;
    QTest::newRow("64 at 12 kHz") << 12000 << 64 << true << 64;
    QTest::newRow("999 at 44.1 kHz") << 44100 << 999 << false << 320;
    QTest::newRow("100 at 44.1 kHz: the nearer neighbour") << 44100 << 100 << false << 96;
}

// Besides each row's two checks, fixed checks run on every row. No bitrate is listed at 96 kHz.
// isMp3Bitrate accepts 144 and 8, which exist only at some rates, and rejects 999 and 0.
// describeRate drops a zero fraction (8 kHz) but keeps two decimals (22.05 kHz).
void TestResultCheck::bitrateRule() {
    QFETCH(int, rate);
    QFETCH(int, kbps);
    QFETCH(bool, exists);
    QFETCH(int, written);
    QCOMPARE(Mp3Bitrates::exists(kbps, rate), exists);
    QCOMPARE(Mp3Bitrates::nearest(kbps, rate), written);
    QVERIFY(Mp3Bitrates::at(96000).isEmpty());
    QVERIFY(Mp3Bitrates::isMp3Bitrate(144));
    QVERIFY(Mp3Bitrates::isMp3Bitrate(8));
    QVERIFY(!Mp3Bitrates::isMp3Bitrate(999));
    QVERIFY(!Mp3Bitrates::isMp3Bitrate(0));
    QCOMPARE(Mp3Bitrates::describeRate(44100), QString("44.1 kHz"));
    QCOMPARE(Mp3Bitrates::describeRate(8000), QString("8 kHz"));
    QCOMPARE(Mp3Bitrates::describeRate(22050), QString("22.05 kHz"));
}

void TestResultCheck::readsFfmpegsDecodeReport() {
    // ffmpeg exits with 0 here although decoding failed. The failure is found in the "[error]"
    // lines, kept without their "[flac @ …] [error] " or "[error] " prefixes.
    const AudioReading r =
        FfmpegCommand::parseDecodeOutput(TruncatedFlacLog, 0, TruncatedFlacReport);
    QCOMPARE(r.format, QString("flac"));
    QCOMPARE(r.codec, QString("flac")); // the input's stream, not the output's
    QCOMPARE(r.sampleRate, 44100);
    QCOMPARE(r.kbps, 0);
    QCOMPARE(r.declaredSeconds, 20.0);
    // Where the audio ended from the progress report's last block, not from
    // the statistics line of the human log.
    QCOMPARE(r.endSeconds, 9.613061);
    QCOMPARE(r.digest, QString("93adebece57edbb73327ec85f9c1fd70"));
    // 423936 samples at 44100 Hz are about 9.613 seconds.
    QCOMPARE(r.decodedSeconds, 423936.0 / 44100);
    QCOMPARE(r.errors,
             QStringList({"invalid residual", "decode_frame() failed",
                          "Error while decoding stream #0:0: Invalid data found when processing "
                          "input"}));
    // With 130000 source bytes and audio ending short of the declared 20 seconds, the reason gives
    // the two clock times rather than the first error's text.
    QCOMPARE(ResultCheck::judgeSource(r, 130000).reason,
             QString("the source is damaged (decoding stopped at 0:09.6 of 0:20.0)"));

    const AudioReading mp3 = FfmpegCommand::parseDecodeOutput(
        {"[info] Input #0, mp3, from 'file:/o/a.mp3':",
         "[info]   Duration: 00:00:03.03, start: 0.025057, bitrate: 128 kb/s",
         "[info]   Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s",
         "[info] Stream mapping:", "[info] size=N/A time=00:00:03.00 bitrate=N/A speed= 557x",
         "[Parsed_volumedetect_1 @ 0x559a5bd65a40] [info] n_samples: 132300"},
        0);
    // The bitrate is read from the stream line's "128 kb/s". The decoded length is 132300 / 44100
    // = 3.0 seconds, and clean output leaves no errors.
    QCOMPARE(mp3.codec, QString("mp3"));
    QCOMPARE(mp3.kbps, 128);
    QCOMPARE(mp3.decodedSeconds, 3.0);
    QVERIFY(mp3.errors.isEmpty());

    const AudioReading none = FfmpegCommand::parseDecodeOutput(
        {"[error] file:/m/x.flac: Invalid data found when processing input"}, 1);
    // With exit code 1 and no Input line, there is no audio, and decodedSeconds is −1, a value
    // apart from a real zero length.
    QVERIFY(!none.hasAudio());
    QCOMPARE(none.decodedSeconds, -1.0);
    // What went wrong while the input was opened is why it never was.
    QCOMPARE(none.errors, QStringList{"file:/m/x.flac: Invalid data found when processing input"});

    // A cover picture ffmpeg cannot decode, said while the input is opened, is
    // not the audio's; an error of the audio after it counts.
    const QStringList underBrokenCover = {
        "[flac @ 0x55] [error] Could not read mimetype from an attached picture.",
        "[mjpeg @ 0x56] [error] bits 209 is invalid",
        "[info] Input #0, flac, from 'file:/m/c.flac':",
        "[info]   Duration: 00:00:03.00, start: 0.000000, bitrate: 409 kb/s",
        "[info]   Stream #0:0: Audio: flac, 44100 Hz, stereo, s16",
        "[info]   Stream #0:1: Video: mjpeg, none, 1x1, 90k tbn (attached pic)",
        "[info] Stream mapping:",
        QStringLiteral("[verbose]   Input stream #0:0 (audio): 26 packets read (153428 bytes); "
                       "26 frames decoded (132300 samples); ")};
    const AudioReading cover = FfmpegCommand::parseDecodeOutput(underBrokenCover, 0);
    QCOMPARE(cover.errors, QStringList());
    // There is no volumedetect line in these lines. The decoded sample count comes from the
    // verbose per-stream line's "(132300 samples)", and with no audio errors the source is judged
    // AsAsked.
    QCOMPARE(cover.decodedSamples, qint64(132300));
    QCOMPARE(ResultCheck::judgeSource(cover, 153428).state, ResultCheck::State::AsAsked);
    const AudioReading damaged = FfmpegCommand::parseDecodeOutput(
        underBrokenCover + QStringList{"[flac @ 0x57] [error] invalid residual"}, 0);
    QCOMPARE(damaged.errors, QStringList{"invalid residual"});
    QCOMPARE(ResultCheck::judgeSource(damaged, 153428).reason,
             QString("the source is damaged (invalid residual)"));
}

// Minutes and seconds with one decimal. Rounding comes before the split, so 59.96 gives 1:00.0,
// not 0:60.0. An hour field is added when needed: 18000.04 gives 5:00:00.0.
void TestResultCheck::clockText_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("under ten seconds") << 9.61 << "0:09.6";
    QTest::newRow("rounds up into the next minute") << 59.96 << "1:00.0";
    QTest::newRow("minutes") << 754.0 << "12:34.0";
    QTest::newRow("hours") << 18000.04 << "5:00:00.0";
}

void TestResultCheck::clockText() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ResultCheck::clock(seconds), text);
}

// Each row gives a source reading and its size in bytes, a result reading, and the bitrate as
// typed. It also gives the expected state and reason, which is empty for AsAsked.
void TestResultCheck::threeStates_data() {
    QTest::addColumn<AudioReading>("source");
    QTest::addColumn<qint64>("sourceBytes");
    QTest::addColumn<AudioReading>("result");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("text");

    const AudioReading flac = clean("flac", 44100);
    const AudioReading mp3at128 = clean("mp3", 44100, 128, 20.05);

    // The 20.05-second result against a 20-second source passes, so a result slightly longer than
    // its source is accepted.
    QTest::newRow("as asked") << flac << qint64(9000) << mp3at128 << "128 kbps" << State::AsAsked
                              << "";
    // At 8 kbps and 8 kHz, 0.29 seconds over still passes, while at 128 kbps and 44.1 kHz, 0.4
    // seconds over fails (row "result too long").
    QTest::newRow("padding of a low bitrate")
        << flac << qint64(9000) << clean("mp3", 8000, 8, 20.0 + 0.29) << "8 kbps" << State::AsAsked
        << "";
    // When the asked bitrate does not exist at the source's rate and the result holds what nearest
    // gives, 128 here, the reason explains the missing bitrate.
    QTest::newRow("144 at 44.1 kHz")
        << flac << qint64(9000) << mp3at128 << "144 kbps" << State::NotAsAsked
        << "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio";
    QTest::newRow("320 at 8 kHz")
        << clean("flac", 8000) << qint64(9000) << clean("mp3", 8000, 64) << "320 kbps"
        << State::NotAsAsked << "converted at 64 kbps: 320 kbps does not exist for 8 kHz audio";
    // Text without a number names no bitrate. Numbers that are on no MP3 list, such as 999, 0 or
    // 40000, get the "is no MP3 bitrate" wording instead.
    QTest::newRow("no number") << flac << qint64(9000) << mp3at128 << "abc" << State::NotAsAsked
                               << "converted at 128 kbps: \"abc\" names no bitrate";
    QTest::newRow("only kbps") << flac << qint64(9000) << mp3at128 << "kbps" << State::NotAsAsked
                               << "converted at 128 kbps: \"kbps\" names no bitrate";
    QTest::newRow("999") << flac << qint64(9000) << clean("mp3", 44100, 320) << "999 kbps"
                         << State::NotAsAsked
                         << "converted at 320 kbps: 999 kbps is no MP3 bitrate";
    QTest::newRow("0") << flac << qint64(9000) << mp3at128 << "0 kbps" << State::NotAsAsked
                       << "converted at 128 kbps: 0 kbps is no MP3 bitrate";
    QTest::newRow("too large for the bitrate step")
        << flac << qint64(9000) << clean("mp3", 44100, 320) << "40000 kbps" << State::NotAsAsked
        << "converted at 320 kbps: 40000 kbps is no MP3 bitrate";
    // When the asked bitrate exists at this rate but the result holds another, the reason says the
    // bitrate could not be changed. This holds even one step away, in either direction.
    QTest::newRow("a bitrate that exists but was not written")
        << flac << qint64(9000) << clean("mp3", 44100, 320) << "128 kbps" << State::NotAsAsked
        << "converted at 320 kbps: the bitrate could not be changed to 128 kbps";
    QTest::newRow("one step below the one asked")
        << flac << qint64(9000) << clean("mp3", 44100, 56) << "64 kbps" << State::NotAsAsked
        << "converted at 56 kbps: the bitrate could not be changed to 64 kbps";
    QTest::newRow("one step above the one asked")
        << flac << qint64(9000) << clean("mp3", 44100, 160) << "128 kbps" << State::NotAsAsked
        << "converted at 160 kbps: the bitrate could not be changed to 128 kbps";
    QTest::newRow("one step apart at 22.05 kHz")
        << clean("flac", 22050) << qint64(9000) << clean("mp3", 22050, 144) << "160 kbps"
        << State::NotAsAsked
        << "converted at 144 kbps: the bitrate could not be changed to 160 kbps";

    // When the source stops with an error at 9.61 of 20 seconds, the result is not judged and the
    // reason gives the two clock times.
    AudioReading truncated = flac;
    truncated.endSeconds = 9.61;
    truncated.decodedSeconds = 9.61;
    truncated.errors = QStringList{"invalid residual"};
    QTest::newRow("source cut off")
        << truncated << qint64(9000) << clean("mp3", 44100, 128, 9.6) << "128 kbps"
        << State::NotConverted << "the source is damaged (decoding stopped at 0:09.6 of 0:20.0)";
    // The end reaches 20 seconds but only 16.45 decode, with no error. The shortfall alone marks
    // the source damaged, and clock shows it as 0:16.5.
    AudioReading skipped = flac;
    skipped.decodedSeconds = 16.45;
    QTest::newRow("garbage skipped without a word")
        << skipped << qint64(9000) << clean("mp3", 44100, 128, 16.5) << "128 kbps"
        << State::NotConverted << "the source is damaged (only 0:16.5 of 0:20.0 could be decoded)";
    // At full length, errors still mark the source damaged, and the first error's text is quoted.
    AudioReading complaining = flac;
    complaining.errors =
        QStringList{"Application provided invalid, non monotonically increasing dts"};
    QTest::newRow("full length with errors")
        << complaining << qint64(9000) << mp3at128 << "128 kbps" << State::NotConverted
        << "the source is damaged (Application provided invalid, non "
           "monotonically increasing dts)";
    // Declared −1, end and decoded 0, with 8288 bytes on disk, gives the "holds no audio (0
    // seconds)" wording. The result reading is left empty.
    AudioReading silent = clean("flac", 44100, 0, -1);
    silent.endSeconds = 0;
    silent.decodedSeconds = 0;
    QTest::newRow("0-second source")
        << silent << qint64(8288) << AudioReading() << "128 kbps" << State::NotConverted
        << "the source holds no audio (0 seconds)";
    // An unreadable source of 3 bytes is reported as not FLAC. The same reading at 0 bytes, the
    // next row, is reported as an empty file, so the byte count is checked before the reading.
    AudioReading unreadable;
    unreadable.exitCode = 1;
    unreadable.errors = QStringList{"file:/m/x.flac: Invalid data found when processing input"};
    QTest::newRow("no audio at all")
        << unreadable << qint64(3) << AudioReading() << "128 kbps" << State::NotConverted
        << "not a FLAC file (it holds no audio "
           "ffmpeg can read)";
    QTest::newRow("zero bytes") << unreadable << qint64(0) << AudioReading() << "128 kbps"
                                << State::NotConverted << "the source file is empty (0 bytes)";
    // A good source whose result reading failed with "No such file or directory" is reported as no
    // result written.
    AudioReading missing;
    missing.exitCode = 1;
    missing.errors = QStringList{"file:/o/a.mp3: No such file or directory"};
    QTest::newRow("no result") << flac << qint64(9000) << missing << "128 kbps"
                               << State::NotConverted << "no result was written";
    // A result that exists but ffmpeg cannot open gives its first error in parentheses.
    AudioReading headerOnly;
    headerOnly.exitCode = 1;
    headerOnly.errors = QStringList{"Failed to read frame size: Could not seek to 1026.",
                                    "file:/o/a.mp3: Invalid argument"};
    QTest::newRow("result ffmpeg cannot read")
        << flac << qint64(9000) << headerOnly << "128 kbps" << State::NotConverted
        << "the result cannot be read (Failed to read frame size: Could not "
           "seek to 1026.)";
    // These rows bound the length check at a 20-second source. 16.5, 18.0 and 19.8 fail, as does a
    // tenth short at ten minutes, while 19.95 passes.
    QTest::newRow("result too short")
        << flac << qint64(9000) << clean("mp3", 44100, 128, 16.5) << "128 kbps"
        << State::NotConverted << "the result lasts 0:16.5, the source 0:20.0";
    QTest::newRow("result a tenth shorter")
        << flac << qint64(9000) << clean("mp3", 44100, 128, 18.0) << "128 kbps"
        << State::NotConverted << "the result lasts 0:18.0, the source 0:20.0";
    QTest::newRow("ten-minute result a tenth shorter")
        << clean("flac", 44100, 0, 600.0) << qint64(9000) << clean("mp3", 44100, 128, 540.0)
        << "128 kbps" << State::NotConverted << "the result lasts 9:00.0, the source 10:00.0";
    QTest::newRow("result short by a little more than a frame")
        << flac << qint64(9000) << clean("mp3", 44100, 128, 19.8) << "128 kbps"
        << State::NotConverted << "the result lasts 0:19.8, the source 0:20.0";
    QTest::newRow("result short by part of a frame")
        << flac << qint64(9000) << clean("mp3", 44100, 128, 19.95) << "128 kbps" << State::AsAsked
        << "";
    QTest::newRow("result too long")
        << flac << qint64(9000) << clean("mp3", 44100, 128, 20.4) << "128 kbps"
        << State::NotConverted << "the result lasts 0:20.4, the source 0:20.0";
    // A result of the right length and bitrate with decoding errors still fails, and its first
    // error is quoted.
    AudioReading brokenResult = mp3at128;
    brokenResult.errors = QStringList{"Header missing"};
    QTest::newRow("result with decoding errors")
        << flac << qint64(9000) << brokenResult << "128 kbps" << State::NotConverted
        << "the result does not decode cleanly (Header missing)";
    // A result whose codec is not mp3 fails, and the reason names the codec found.
    QTest::newRow("result in another format")
        << flac << qint64(9000) << clean("pcm_s16le", 44100, 1411) << "128 kbps"
        << State::NotConverted << "the result is no MP3 file (it holds pcm_s16le audio)";
}

// askedByText turns the typed text into the asked bitrate that judge compares with the result. The
// reason is compared before the state, so a mismatch shows the words.
void TestResultCheck::threeStates() {
    QFETCH(AudioReading, source);
    QFETCH(qint64, sourceBytes);
    QFETCH(AudioReading, result);
    QFETCH(QString, bitrate);
    QFETCH(State, state);
    QFETCH(QString, text);
    const ResultCheck::Verdict verdict =
        ResultCheck::judge(source, sourceBytes, result, ResultCheck::askedByText(bitrate));
    QCOMPARE(verdict.reason, text);
    QCOMPARE(verdict.state, state);
}

// `tessarine --convert` asks for a number; the words name it as "N kbps".
void TestResultCheck::bitrateAskedAsANumber_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("written");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");
    QTest::newRow("as asked") << 128 << 44100 << 128 << State::AsAsked << "";
    QTest::newRow("144 at 44.1 kHz")
        << 144 << 44100 << 128 << State::NotAsAsked
        << "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio";
    QTest::newRow("one step below")
        << 64 << 44100 << 56 << State::NotAsAsked
        << "converted at 56 kbps: the bitrate could not be changed to 64 kbps";
    QTest::newRow("no MP3 bitrate") << 999 << 44100 << 320 << State::NotAsAsked
                                    << "converted at 320 kbps: 999 kbps is no MP3 bitrate";
}

// askedKbps gives the same verdicts and words as the typed "N kbps" form.
void TestResultCheck::bitrateAskedAsANumber() {
    QFETCH(int, asked);
    QFETCH(int, rate);
    QFETCH(int, written);
    QFETCH(State, state);
    QFETCH(QString, reason);
    const ResultCheck::Verdict verdict = ResultCheck::judge(
        clean("flac", rate), 9000, clean("mp3", rate, written), ResultCheck::askedKbps(asked));
    QCOMPARE(verdict.reason, reason);
    QCOMPARE(verdict.state, state);
}

// What a dry run says of the bitrate, from the source's header and the rate
// libmp3lame would write, in the words the check gives a real result.
void TestResultCheck::bitrateForeseenFromTheHeader_data() {
    // Rows pair an asked bitrate with a header's rate and channels. 192 at 22.05 kHz becomes 160,
    // and 320 at 8 kHz mono becomes 64. The reason starts with "at", as nothing has been converted
    // yet.
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");
    QTest::newRow("22.05 kHz at 192") << 192 << 22050 << 2 << State::NotAsAsked
                                      << "at 160 kbps: 192 kbps does not exist for 22.05 kHz audio";
    QTest::newRow("44.1 kHz at 144") << 144 << 44100 << 2 << State::NotAsAsked
                                     << "at 128 kbps: 144 kbps does not exist for 44.1 kHz audio";
    QTest::newRow("8 kHz mono at 320") << 320 << 8000 << 1 << State::NotAsAsked
                                       << "at 64 kbps: 320 kbps does not exist for 8 kHz audio";
    QTest::newRow("44.1 kHz at 192") << 192 << 44100 << 2 << State::AsAsked << "";
    // LAME lowers the rate for a low bitrate, where 64 kbps exists.
    QTest::newRow("44.1 kHz at 64") << 64 << 44100 << 2 << State::AsAsked << "";
    // 96 kHz, a rate with no MP3 bitrates listed, is not reported as a mismatch.
    QTest::newRow("96 kHz at 320") << 320 << 96000 << 2 << State::AsAsked << "";
    // Rate and channels of 0, from a missing header, give no forecast: AsAsked with an empty
    // reason.
    QTest::newRow("no header") << 192 << 0 << 0 << State::AsAsked << "";
}

void TestResultCheck::bitrateForeseenFromTheHeader() {
    QFETCH(int, asked);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(State, state);
    QFETCH(QString, reason);
    // Only sampleRate and channels are set; the other fields of the format keep their defaults.
    FlacHeader::Format format;
    format.sampleRate = rate;
    format.channels = channels;
    const ResultCheck::Verdict verdict = ResultCheck::foreseeBitrate(asked, format);
    QCOMPARE(verdict.reason, reason);
    QCOMPARE(verdict.state, state);
}

// Each row gives ffmpeg's lines and the reason expected. The path in an error line is matched
// against the input "/music/a.flac" and the output "/out/a.mp3" to tell reading trouble from
// writing trouble. Writing trouble names the output's folder.
void TestResultCheck::reasonsFromToolOutput_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason");
    const QString in = "/music/a.flac";
    QTest::newRow("input unreadable")
        << QStringList{"[error] file:/music/a.flac: Permission denied"}
        << "no permission to read /music/a.flac";
    // An earlier Input line does not change the outcome. The error names the output, so the reason
    // names its folder.
    QTest::newRow("output folder not writable")
        << QStringList{"[info] Input #0, flac, from 'file:/music/a.flac':",
                       "[error] file:/out/a.mp3: Permission denied"}
        << "no permission to write in /out";
    QTest::newRow("read-only disk") << QStringList{"[error] file:/out/a.mp3: Read-only file system"}
                                    << "no permission to write in /out (the disk is read-only)";
    // The disk-full lines name no file in the first error. The reason still names the output's
    // folder.
    QTest::newRow("disk full")
        << QStringList{"[info] size=     784kB time=00:00:20.01",
                       "[error] av_interleaved_write_frame(): No space left on device",
                       "[error] Error writing trailer of file:/out/a.mp3: No space left on device"}
        << "the disk is full (/out)";
    QTest::newRow("output folder missing")
        << QStringList{"[error] file:/out/a.mp3: No such file or directory"}
        << "the folder /out does not exist";
    QTest::newRow("input missing")
        << QStringList{"[error] file:/music/a.flac: No such file or directory"}
        << "/music/a.flac does not exist";
    QTest::newRow("input is a folder")
        << QStringList{"[error] file:/music/a.flac: Is a directory"} << "/music/a.flac is a folder";
    QTest::newRow("not audio")
        << QStringList{"[error] file:/music/a.flac: Invalid data found when processing input"}
        << "not a FLAC file (/music/a.flac holds no audio ffmpeg can read)";
    // ffmpeg's wording for a non-audio input differs from the row before. It must give the same
    // reason.
    QTest::newRow("not audio, as ffmpeg 5 says it")
        << QStringList{"[error] Cannot determine format of input stream 0:0 after EOF",
                       "[fatal] Error marking filters as finished", "[info] Conversion failed!"}
        << "not a FLAC file (/music/a.flac holds no audio ffmpeg can read)";
    // The damaged reason quotes the decoding-stream line with its "[error]" tag, not the "invalid
    // residual" line before it.
    QTest::newRow("damaged")
        << QStringList{"[flac @ 0x5] [error] invalid residual",
                       "[error] Error while decoding stream #0:0: Invalid data found when "
                       "processing input"}
        << "the source is damaged ([error] Error while decoding stream #0:0: Invalid data found "
           "when processing input)";
    // Lines with nothing recognised give an empty reason.
    QTest::newRow("nothing known") << QStringList{"[info] Conversion failed!"} << "";
    QVERIFY(!in.isEmpty());
}

// The input and output paths here are the ones the rows' lines name.
void TestResultCheck::reasonsFromToolOutput() {
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    QCOMPARE(Reasons::fromToolOutput(lines, "/music/a.flac", "/out/a.mp3").reason, reason);
}

// Rows give the loader's lines, a start-error text, or both. A missing library is named. A damaged
// one adds the loader's words. A version not found quotes the whole line. The start-error text
// decides between no permission and a missing program file. Anything else gives an empty reason.
void TestResultCheck::toolThatCannotStart_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("startError");
    QTest::addColumn<QString>("reason");
    QTest::newRow("library missing")
        << QStringList{"/tmp/t/ffmpeg: error while loading shared libraries: libavdevice.so.59: "
                       "cannot open shared object file: No such file or directory"}
        << ""
        << "ffmpeg could not start: the shared library libavdevice.so.59 is missing";
    QTest::newRow("library damaged")
        << QStringList{"/tmp/t/ffmpeg: error while loading shared libraries: libmp3lame.so.0: "
                       "file too short"}
        << ""
        << "ffmpeg could not start: the shared library libmp3lame.so.0 cannot be loaded "
           "(file too short)";
    QTest::newRow("library too old")
        << QStringList{"/tmp/t/ffmpeg: /lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.38' not "
                       "found (required by /tmp/t/ffmpeg)"}
        << ""
        << "ffmpeg could not start: a shared library is too old (/tmp/t/ffmpeg: "
           "/lib/x86_64-linux-gnu/libc.so.6: version `GLIBC_2.38' not found (required by "
           "/tmp/t/ffmpeg))";
    QTest::newRow("no permission to run")
        << QStringList{} << "execve: Permission denied"
        << "ffmpeg could not start: no permission to run it (execve: Permission denied)";
    QTest::newRow("program file gone")
        << QStringList{} << "execve: No such file or directory"
        << "ffmpeg could not start: the program file is missing (execve: No such file or "
           "directory)";
    QTest::newRow("nothing known") << QStringList{"ffmpeg version 5.1"} << ""
                                   << "";
}

void TestResultCheck::toolThatCannotStart() {
    QFETCH(QStringList, lines);
    QFETCH(QString, startError);
    QFETCH(QString, reason);
    QCOMPARE(Reasons::toolCannotStart("ffmpeg", lines, startError), reason);
}

// One error number is worded alike wherever a folder cannot be written in:
// naming the folder (a result's folder) or as "it" in a sentence that has
// named it already (the tool folder).
void TestResultCheck::folderThatCannotBeWrittenIn_data() {
    // Each error number gives one cause, worded with the folder named and in the "it" form. 9999,
    // which has no name of its own, gets a general wording.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("inFolder");
    QTest::addColumn<QString>("why");
    QTest::newRow("no permission")
        << int(ErrNo::PermissionDenied) << "no permission to write in /out/a b"
        << "no permission to write in it";
    QTest::newRow("path not found")
        << int(ErrNo::PathNotFound) << "the folder /out/a b does not exist"
        << "it does not exist";
    QTest::newRow("file not found")
        << int(ErrNo::FileNotFound) << "the folder /out/a b does not exist"
        << "it does not exist";
    QTest::newRow("disk full") << int(ErrNo::DiskFull) << "the disk is full (/out/a b)"
                               << "the disk is full";
    QTest::newRow("other") << int(ErrNo::PathFileAccess) << "Path/File access error (/out/a b)"
                           << "Path/File access error";
    QTest::newRow("unknown number")
        << 9999 << "Application-defined or object-defined error (/out/a b)"
        << "Application-defined or object-defined error";
}

void TestResultCheck::folderThatCannotBeWrittenIn() {
    QFETCH(int, number);
    QFETCH(QString, inFolder);
    QFETCH(QString, why);
    // cannotWriteIn names the folder. toolFolderUnusable puts "The tool folder … cannot be used: "
    // before the "it" form. Passing true replaces the cause with the others-can-replace wording,
    // whatever the number.
    QCOMPARE(Reasons::cannotWriteIn(AppError(number), "/out/a b"), inFolder);
    QCOMPARE(Reasons::toolFolderUnusable("/tmp/work", AppError(number)),
             "The tool folder /tmp/work cannot be used: " + why);
    QCOMPARE(Reasons::toolFolderUnusable("/tmp/work", AppError(number), true),
             QString("The tool folder /tmp/work cannot be used: other users can replace what is "
                     "written there"));
}

// A folder on the way that others can change is worded as such, whatever its
// error number.
void TestResultCheck::unsafeFolderOnTheWay() {
    // The reason names the folder given to UnsafeFolder, not the folder the file was to be written
    // in.
    QCOMPARE(Reasons::cannotWriteIn(UnsafeFolder("/out"), "/out/a b"),
             QString("the folder /out is not safe: other users can replace what is written "
                     "there"));
}

// Files converted at another bitrate still count as converted: 5 of 5 with 4 at another bitrate.
// Only those needing attention are subtracted: 4 of 5 with 1. "Done." stands alone when nothing
// needs mentioning, and 1 takes "file" and "needs".
void TestResultCheck::closingMessage_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("needingAttention");
    QTest::addColumn<int>("atAnotherBitrate");
    QTest::addColumn<QString>("summary");
    QTest::newRow("all well") << 80 << 0 << 0 << "Done.";
    QTest::newRow("three of eighty")
        << 80 << 3 << 0 << "Done. 77 of 80 files converted; 3 need attention.";
    QTest::newRow("the only file")
        << 1 << 1 << 0 << "Done. 0 of 1 file converted; 1 needs attention.";
    QTest::newRow("one of two") << 2 << 1 << 0
                                << "Done. 1 of 2 files converted; 1 needs attention.";
    QTest::newRow("at another bitrate")
        << 5 << 0 << 4 << "Done. 5 of 5 files converted; 4 at another bitrate.";
    QTest::newRow("both") << 5 << 1 << 2
                          << "Done. 4 of 5 files converted; 2 at another bitrate; 1 needs "
                             "attention.";
}

// The window keeps what became of each file and words it at the end: a file
// not converted gets "not converted: " before its reason, one converted at
// another bitrate its reason alone, one converted as asked no line.
void TestResultCheck::closingMessage() {
    QFETCH(int, files);
    QFETCH(int, needingAttention);
    QFETCH(int, atAnotherBitrate);
    QFETCH(QString, summary);
    // countFile runs once for every file, and then record.
    ConversionFailures report;
    QStringList lines;
    for (int i = 0; i < files; ++i) {
        report.countFile();
        const QString input = QString("/m/%1.flac").arg(i);
        const QString output = QString("/o/%1.mp3").arg(i);
        // The first needingAttention files are NotConverted, the next atAnotherBitrate are
        // NotAsAsked, and the rest are Converted with no reason.
        if (i < needingAttention) {
            report.record(
                {input, output, FileOutcome::State::NotConverted, "the source is damaged"});
            lines.append(QString("/m/%1.flac: not converted: the source is damaged").arg(i));
        } else if (i < needingAttention + atAnotherBitrate) {
            report.record({input, output, FileOutcome::State::NotAsAsked,
                           "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio"});
            lines.append(QString("/m/%1.flac: converted at 128 kbps: 144 kbps does not exist for "
                                 "44.1 kHz audio")
                             .arg(i));
        } else {
            report.record({input, output, FileOutcome::State::Converted, {}});
        }
    }
    // The report is empty exactly when no line is expected. The closing message is the summary
    // alone, or the summary, a blank line and the details.
    QCOMPARE(report.isEmpty(), lines.isEmpty());
    QCOMPARE(report.summary(), summary);
    QCOMPARE(report.details(), lines.join('\n'));
    QCOMPARE(report.closingMessage(),
             lines.isEmpty() ? summary : summary + "\n\n" + lines.join('\n'));
}

// The test runs without a GUI application object, since nothing here shows a window.
QTEST_GUILESS_MAIN(TestResultCheck)
#include "test_result_check.moc"

// `tessarine --convert`: the program run without a display, with the real
// embedded tools, as a script or a person at a terminal runs it.
#include "convert/SingleEncode.h"
#include "support/FlacFixtures.h"
#include "support/HostileFixtures.h"
#include "support/ProgramRun.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <csignal>

using FlacFixtures::filesUnder;
using FlacFixtures::runTool;

namespace {

const QString Program = PrivateRun::program();

QString ffmpegArgsTone(int frequency, double seconds, int rate, int channels) {
    Q_UNUSED(channels);
    return QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=%3")
        .arg(frequency)
        .arg(seconds)
        .arg(rate);
}

// Tones over quiet noise, band-limited below every lowpass LAME uses at the
// bitrates tested, so the whole difference to the source is coding noise.
bool makeMusicFlac(const QString& path, int rate, int channels, int bits, double seconds) {
    QDir().mkpath(QFileInfo(path).path());
    const QString left =
        QStringLiteral("0.3*sin(2*PI*440*t)+0.2*sin(2*PI*1330*t)+0.03*(random(0)-0.5)");
    const QString right =
        QStringLiteral("0.3*sin(2*PI*660*t)+0.2*sin(2*PI*2770*t)+0.03*(random(1)-0.5)");
    const QString expr = channels == 1 ? left : left + "|" + right;
    const auto run = runTool(
        "ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=%1:s=%2:d=%3").arg(expr).arg(rate).arg(seconds), "-af",
                   "lowpass=f=3000,lowpass=f=3000", "-ac", QString::number(channels), "-sample_fmt",
                   bits == 16 ? "s16" : "s32", "-c:a", "flac", "file:" + path});
    return run.exitCode == 0;
}

// The decoded audio of a file as 16-bit samples at the given rate.
QVector<qint16> decode(const QString& path, int rate, int channels) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 {"-nostdin", "-v", "error", "-i", "file:" + path, "-ac", QString::number(channels),
                  "-ar", QString::number(rate), "-f", "s16le", "-"});
    ffmpeg.waitForFinished(-1);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QVector<qint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

// Signal-to-noise ratio in dB of `coded` against `reference` at the best
// alignment within 2048 sample frames, skipping the first and last 0.1 s
// (encoder padding, filter edges). LAME's own resampler (at 48 kbps and below)
// delays its output by about 50 ms, which its gap information does not undo.
double snr(const QVector<qint16>& reference, const QVector<qint16>& coded, int rate, int channels) {
    const qsizetype edge = qsizetype(rate / 10) * channels;
    const qsizetype n = std::min(reference.size(), coded.size());
    constexpr int MaxLag = 2048;
    const auto ratio = [&](int lag, int stride) {
        double signal = 0;
        double noise = 0;
        for (qsizetype i = edge; i < n - edge; i += stride) {
            const qsizetype j = i + qsizetype(lag) * channels;
            if (j < 0 || j >= coded.size()) {
                continue;
            }
            const double x = reference.at(i);
            const double d = x - coded.at(j);
            signal += x * x;
            noise += d * d;
        }
        return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
    };
    int bestLag = 0;
    double best = -1000;
    for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
        const double r = ratio(lag, 7 * channels);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    return ratio(bestLag, 1);
}

struct Probe {
    int sampleRate = 0;
    int channels = 0;
    qint64 bitRate = 0;
    double seconds = 0;
    QStringList codecs;
    QMap<QString, QString> tags;
};

Probe probe(const QString& path) {
    const auto run = runTool(
        "ffprobe", {"-v", "error", "-show_entries",
                    "stream=codec_name,sample_rate,channels,bit_rate:format=duration:format_tags",
                    "-of", "default=noprint_wrappers=1", "file:" + path});
    Probe p;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1);
        if (key == "codec_name") {
            p.codecs << value;
        } else if (key == "sample_rate" && p.sampleRate == 0) {
            p.sampleRate = value.toInt();
        } else if (key == "channels" && p.channels == 0) {
            p.channels = value.toInt();
        } else if (key == "bit_rate" && p.bitRate == 0) {
            p.bitRate = value.toLongLong();
        } else if (key == "duration") {
            p.seconds = value.toDouble();
        } else if (key.startsWith("TAG:")) {
            p.tags.insert(key.mid(4).toLower(), value);
        }
    }
    return p;
}

// The text of the TXXX:Tessarine frames of an MP3, as mutagen reads them.
QStringList markTexts(const QString& mp3) {
    const auto run = runTool("/usr/bin/python3", {"-c",
                                                  "import sys, mutagen.id3\n"
                                                  "t = mutagen.id3.ID3(sys.argv[1])\n"
                                                  "for f in t.getall('TXXX:Tessarine'):\n"
                                                  "    print(*f.text, sep='\\n')",
                                                  mp3});
    return run.output.split('\n', Qt::SkipEmptyParts);
}

// Puts `text` as the only TXXX:Tessarine frame of the MP3, as a tagger would
// (mutagen); the file's time becomes now.
bool setMarkText(const QString& mp3, const QString& text) {
    return runTool("/usr/bin/python3",
                   {"-c",
                    "import sys, mutagen.id3\n"
                    "t = mutagen.id3.ID3(sys.argv[1])\n"
                    "t.delall('TXXX:Tessarine')\n"
                    "t.add(mutagen.id3.TXXX(encoding=3, desc='Tessarine', text=[sys.argv[2]]))\n"
                    "t.save(sys.argv[1], v2_version=3)",
                    mp3, text})
               .exitCode == 0;
}

// The MD5 a FLAC file's STREAMINFO states, as metaflac reads it.
QString streamMd5(const QString& flac) {
    return runTool("metaflac", {"--show-md5sum", flac}).output.trimmed();
}

} // namespace

class TestHeadless : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void folderTree_data();
    void folderTree();
    void settingsAreReadNeverWritten();
    void skipExistingRunTwice();
    void levelAskedAgainstResult_data();
    void levelAskedAgainstResult();
    void tagsAndCoverKept();
    void outputRateIsLames_data();
    void outputRateIsLames();
    void probedSourceBesideFlac_data();
    void probedSourceBesideFlac();
    void audioEqualsLameFromLosslessIntermediate_data();
    void audioEqualsLameFromLosslessIntermediate();
    void hostileInputs_data();
    void hostileInputs();
    void toolThatCannotStart();
    void encodeOnAFullDiskIsNamed();
    void workFolderRemovedStopsOnce();
    void interruptLeavesNothingPartial_data();
    void interruptLeavesNothingPartial();
    void gnuParallelSplit();

private:
    ProgramRun run(const QStringList& arguments, const QString& workingFolder = QString()) {
        PrivateRun::Options options;
        options.workingFolder = workingFolder;
        if (!path_.isEmpty()) {
            options.changes.insert("PATH", path_);
        }
        return PrivateRun::run(root(), arguments, options);
    }
    QString root() const { return dir_->path(); }

    QScopedPointer<QTemporaryDir> dir_;
    QStringList mounted_;
    QString path_; // the program's PATH when set
};

void TestHeadless::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    path_.clear();
    for (const char* folder : {"home/Desktop", "config", "temp", "out"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
}

void TestHeadless::cleanup() {
    for (const QString& folder : std::as_const(mounted_)) {
        QProcess::execute("umount", {folder});
    }
    mounted_.clear();
    dir_.reset();
}

// A second run with --skip-existing over results of the first: a result is up
// to date only when its mark says it was made at the level now asked (the
// frames cannot tell a VBR level) and its frames agree; an older mark, which
// records no level, leaves the level to the frames. A TXXX:Tessarine frame of
// any other text is no mark at all. The new result's mark, as mutagen reads
// it, names the source's MD5 (metaflac) and the level; the report's line
// gives the bitrate of an up-to-date result.
void TestHeadless::levelAskedAgainstResult_data() {
    QTest::addColumn<QStringList>("first");  // the first run's level options
    QTest::addColumn<QString>("markText");   // put in place of the mark after it ("" keeps it)
    QTest::addColumn<QStringList>("second"); // the second run's level options
    QTest::addColumn<QString>("state");      // the second run's word for the file
    QTest::addColumn<int>("reportKbps");     // the report's bitrate for it; 0: not checked
    const QStringList cbr128{"--bitrate", "128"};
    const QStringList cbr192{"--bitrate", "192"};
    const QStringList v0{"--vbr", "0"};
    const QStringList v2{"--vbr", "2"};
    const QStringList v9{"--vbr", "9"};
    const QString older = "result of Tessarine";
    QTest::newRow("128 kbps again") << cbr128 << "" << cbr128 << "up to date" << 128;
    QTest::newRow("V2 again") << v2 << "" << v2 << "up to date" << 0;
    QTest::newRow("V0 results, --vbr 9") << v0 << "" << v9 << "converted" << 0;
    QTest::newRow("V9 results, --vbr 0") << v9 << "" << v0 << "converted" << 0;
    QTest::newRow("192 kbps results, --vbr 2") << cbr192 << "" << v2 << "converted" << 0;
    QTest::newRow("V2 results, --bitrate 192") << v2 << "" << cbr192 << "converted" << 0;
    QTest::newRow("192 kbps results, --bitrate 128") << cbr192 << "" << cbr128 << "converted" << 0;
    QTest::newRow("192 kbps result whose mark says V2, --vbr 2")
        << cbr192 << "result of Tessarine; V2" << v2 << "converted" << 0;
    QTest::newRow("older mark, 128 kbps frames, --bitrate 128")
        << cbr128 << older << cbr128 << "up to date" << 128;
    QTest::newRow("older mark, 128 kbps frames, --bitrate 192")
        << cbr128 << older << cbr192 << "converted" << 0;
    QTest::newRow("older mark, V2 frames, --vbr 2") << v2 << older << v2 << "converted" << 0;
    QTest::newRow("TXXX:Tessarine of another text")
        << cbr128 << "result of Tessarine (copied by hand)" << cbr128 << "not converted" << 0;
    QTest::newRow("TXXX:Tessarine naming the level alone, unknown form")
        << cbr128 << "Tessarine 128 kbps" << cbr128 << "not converted" << 0;
}

void TestHeadless::levelAskedAgainstResult() {
    QFETCH(QStringList, first);
    QFETCH(QString, markText);
    QFETCH(QStringList, second);
    QFETCH(QString, state);
    QFETCH(int, reportKbps);
    const QString source = root() + "/in/song.flac";
    const QString result = root() + "/out/song.mp3";
    const QString report = root() + "/report.json";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 1.0));
    const QString md5 = streamMd5(source);
    QCOMPARE(md5.size(), 32);
    const QStringList where{"--output", root() + "/out", "--report", report, source};
    ProgramRun r = run(QStringList{"--convert"} + first + where);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QString firstLevel = first.at(0) == "--vbr" ? "V" + first.at(1) : first.at(1) + " kbps";
    QCOMPARE(markTexts(result),
             QStringList{"result of Tessarine; source MD5 " + md5 + "; " + firstLevel});
    if (!markText.isEmpty()) {
        QVERIFY(setMarkText(result, markText));
        QCOMPARE(markTexts(result), QStringList{markText});
    }
    const QByteArray before = FlacFixtures::bytesOf(result);

    r = run(QStringList{"--convert", "--skip-existing"} + second + where);
    QVERIFY2(r.out.startsWith("1/1 " + state + ": " + source), qPrintable(r.out + r.err));
    if (state == "converted") {
        const QString secondLevel =
            second.at(0) == "--vbr" ? "V" + second.at(1) : second.at(1) + " kbps";
        QCOMPARE(markTexts(result),
                 QStringList{"result of Tessarine; source MD5 " + md5 + "; " + secondLevel});
    } else {
        QCOMPARE(FlacFixtures::bytesOf(result), before);
    }
    if (reportKbps > 0) {
        QFile lines(report);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QJsonObject line = QJsonDocument::fromJson(lines.readLine()).object();
        QCOMPARE(line.value("state").toString(), QString("up-to-date"));
        QCOMPARE(line.value("bitrate").toInt(), reportKbps);
        QCOMPARE(probe(result).bitRate, qint64(reportKbps) * 1000);
    }
}

// A tree as a library holds it: the results are placed by the options, taken
// from folders by the walk of a drop (skips, no links followed, order).
void TestHeadless::folderTree_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("outputRoot"); // where the results land, under the test root
    QTest::addColumn<QStringList>("results");
    const QStringList flat{"a.mp3", "b.mp3", "c.mp3", "d.mp3", "single.mp3"};
    QTest::newRow("one folder") << QStringList{"--output", "out"} << "out" << flat;
    QTest::newRow("keep tree") << QStringList{"--output", "out", "--keep-tree"} << "out"
                               << QStringList{"Lib/A/C/c.mp3", "Lib/A/b.mp3", "Lib/B/d.mp3",
                                              "Lib/a.mp3", "single.mp3"};
    QTest::newRow("beside") << QStringList{"--beside"} << "lib"
                            << QStringList{"A/C/c.mp3", "A/b.mp3", "B/d.mp3", "a.mp3"};
}

void TestHeadless::folderTree() {
    QFETCH(QStringList, options);
    QFETCH(QString, outputRoot);
    QFETCH(QStringList, results);
    const QString lib = root() + "/lib/Lib";
    // The library: FLAC files at three levels, one in upper case; what a drop
    // skips ("~" names, hidden files, other types); a link to a folder.
    QVERIFY(FlacFixtures::makeFlac(lib + "/a.flac", 440, 0.5));
    QVERIFY(FlacFixtures::makeFlac(lib + "/A/b.flac", 550, 0.5));
    QVERIFY(FlacFixtures::makeFlac(lib + "/A/C/c.flac", 660, 0.5));
    QVERIFY(FlacFixtures::makeFlac(lib + "/B/d.FLAC", 770, 0.5));
    QVERIFY(FlacFixtures::makeFlac(lib + "/~partial.flac", 880, 0.5));
    QVERIFY(FlacFixtures::makeFlac(lib + "/.hidden.flac", 880, 0.5));
    QVERIFY(QFile(lib + "/a.flac").copy(lib + "/notes.txt"));
    QVERIFY(QFile::link(lib + "/A", lib + "/B/link to A"));
    QVERIFY(FlacFixtures::makeFlac(root() + "/lib/single.flac", 990, 0.5));
    if (outputRoot == "lib") {
        outputRoot = "lib/Lib";
        // A single file named beside the folder lands beside itself.
        results << "../single.mp3";
    }
    const QStringList before = filesUnder(root() + "/lib");

    // The folder twice and its file once more: each file is converted once.
    const ProgramRun r =
        run(QStringList{"--convert", "--bitrate", "96", "--jobs", "1"} + options +
                QStringList{"lib/Lib", "lib/Lib/", "lib/Lib/a.flac", "lib/single.flac"},
            root());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // One line per file (no terminal), in intake order: the folder's own files,
    // then its subfolders level by level, then the single file.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 8);
    const QStringList order{"/Lib/a.flac ", "/Lib/A/b.flac ", "/Lib/B/d.FLAC ", "/Lib/A/C/c.flac ",
                            "/single.flac "};
    for (int i = 0; i < order.size(); ++i) {
        QVERIFY2(lines.at(i).startsWith(QString("%1/5 converted: ").arg(i + 1)) &&
                     lines.at(i).contains(order.at(i)),
                 qPrintable(lines.at(i)));
    }
    QVERIFY2(lines.at(5).startsWith("Done. 5 of 5 files converted."), qPrintable(lines.at(5)));
    // The summary names the bitrate given and where the results went.
    QCOMPARE(lines.at(6), QString("Bitrate: 96 kbps."));
    QCOMPARE(lines.last(), options.contains("--beside")
                               ? QString("Results are beside their sources.")
                               : "Results are in " + root() + "/out.");
    QCOMPARE(r.err, QString());

    QStringList made;
    const QString resultRoot = root() + "/" + outputRoot;
    for (const QString& file : filesUnder(root())) {
        if (file.endsWith(".mp3")) {
            made << QDir(resultRoot).relativeFilePath(root() + "/" + file);
        }
    }
    made.sort();
    results.sort();
    QCOMPARE(made, results);
    for (const QString& result : results) {
        const Probe p = probe(resultRoot + "/" + result);
        QCOMPARE(p.bitRate, qint64(96000));
        QVERIFY2(std::abs(p.seconds - 0.5) < 0.1, qPrintable(result));
    }
    // Nothing else appeared, nothing was left behind, the sources are intact.
    QStringList after = filesUnder(root() + "/lib");
    after.removeIf([](const QString& f) { return f.endsWith(".mp3"); });
    QCOMPARE(after, before);
    QCOMPARE(filesUnder(root() + "/temp"), QStringList{});
}

// The window's stored choices are the defaults; the run writes nothing there.
void TestHeadless::settingsAreReadNeverWritten() {
    const QString ini = root() + "/config/Velmora/Velmora.ini";
    QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Tessarine]\nkbps=64 kbps\nOutput Folder=" + QFile::encodeName(root()) +
                   "/stored\nOption1=True\nOption2=False\n");
    }
    QVERIFY(QDir(root()).mkpath("stored"));
    const QByteArray settingsBefore = FlacFixtures::bytesOf(ini);
    const QDateTime modifiedBefore = QFileInfo(ini).lastModified();
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/song.flac", 440, 0.5));

    ProgramRun r = run({"--convert", root() + "/in/song.flac"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(probe(root() + "/stored/song.mp3").bitRate, qint64(64000));
    // The summary says the bitrate and that it is the window's.
    QVERIFY2(r.out.contains("\nBitrate: 64 kbps, the window's stored choice.\nResults are in " +
                            root() + "/stored.\n"),
             qPrintable(r.out));
    QCOMPARE(FlacFixtures::bytesOf(ini), settingsBefore);
    QCOMPARE(QFileInfo(ini).lastModified(), modifiedBefore);

    // The window's other choice: beside the source.
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue("Tessarine/Option1", "False");
    settings.setValue("Tessarine/Option2", "True");
    settings.sync();
    const QByteArray besideSettings = FlacFixtures::bytesOf(ini);
    r = run({"--convert", "--bitrate", "32 kbps", root() + "/in/song.flac"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(probe(root() + "/in/song.mp3").bitRate, qint64(32000));
    QVERIFY2(r.out.contains("\nBitrate: 32 kbps.\n"), qPrintable(r.out));
    QCOMPARE(FlacFixtures::bytesOf(ini), besideSettings);

    // A stored folder that no longer exists is a usage error, as the window refuses it.
    settings.setValue("Tessarine/Option1", "True");
    settings.setValue("Tessarine/Output Folder", root() + "/gone");
    settings.sync();
    r = run({"--convert", root() + "/in/song.flac"});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err, "tessarine: the window's output folder '" + root() +
                        "/gone' does not exist; give one with --output\n"
                        "Try 'tessarine --help' for more information.\n");
    QCOMPARE(r.out, QString());
}

// A result newer than its source that passes the checks is left alone; a
// touched source, an older result or one at another bitrate is redone.
void TestHeadless::skipExistingRunTwice() {
    for (const char* name : {"one", "two", "three"}) {
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/" + name + ".flac", 440, 1.0));
    }
    const QStringList arguments{"--convert", "--skip-existing", "--bitrate",   "128",
                                "--output",  root() + "/out",   root() + "/in"};
    ProgramRun r = run(arguments);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(" converted: "), 3);
    QMap<QString, QByteArray> first;
    for (const char* name : {"one", "two", "three"}) {
        first.insert(name, FlacFixtures::bytesOf(root() + "/out/" + name + ".mp3"));
    }

    r = run(arguments);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(" up to date: "), 3);
    QCOMPARE(r.out.count(" converted: "), 0);
    QVERIFY2(r.out.contains("Done. 3 of 3 files converted (3 up to date already)."),
             qPrintable(r.out));

    // "two" is touched after its result was made; "three"'s result is cut short.
    QFile two(root() + "/in/two.flac");
    QVERIFY(two.open(QIODevice::ReadWrite));
    QVERIFY(two.setFileTime(QDateTime::currentDateTime().addSecs(60),
                            QFileDevice::FileModificationTime));
    two.close();
    QFile three(root() + "/out/three.mp3");
    QVERIFY(three.resize(three.size() / 2));
    r = run(arguments);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(" up to date: "), 1);
    QVERIFY2(r.out.contains("up to date: " + root() + "/in/one.flac"), qPrintable(r.out));
    QVERIFY2(r.out.contains("converted: " + root() + "/in/two.flac"), qPrintable(r.out));
    QVERIFY2(r.out.contains("converted: " + root() + "/in/three.flac"), qPrintable(r.out));
    QCOMPARE(FlacFixtures::bytesOf(root() + "/out/one.mp3"), first.value("one"));
    QVERIFY(std::abs(probe(root() + "/out/three.mp3").seconds - 1.0) < 0.1);

    // Another bitrate: nothing is up to date.
    QStringList other = arguments;
    other[3] = "192";
    r = run(other);
    QCOMPARE(r.out.count(" converted: "), 3);
}

void TestHeadless::tagsAndCoverKept() {
    const QString plain = root() + "/plain.flac";
    const QString source = root() + "/in/tagged.flac";
    QVERIFY(FlacFixtures::makeFlac(plain, 440, 1.0));
    const auto cover = runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "color=c=red:s=32x32", "-frames:v", "1",
                                          "file:" + root() + "/cover.png"});
    QCOMPARE(cover.exitCode, 0);
    QDir().mkpath(root() + "/in");
    const auto tag = runTool("ffmpeg", {"-nostdin",
                                        "-v",
                                        "error",
                                        "-y",
                                        "-i",
                                        "file:" + plain,
                                        "-i",
                                        "file:" + root() + "/cover.png",
                                        "-map",
                                        "0:a",
                                        "-map",
                                        "1:v",
                                        "-c",
                                        "copy",
                                        "-disposition:v",
                                        "attached_pic",
                                        "-metadata",
                                        "title=Née à Paris",
                                        "-metadata",
                                        "artist=The Artist",
                                        "-metadata",
                                        "album=The Album",
                                        "-metadata",
                                        "album_artist=Various",
                                        "-metadata",
                                        "track=3/12",
                                        "-metadata",
                                        "disc=2/2",
                                        "-metadata",
                                        "date=1999-04-01",
                                        "-metadata",
                                        "genre=Jazz",
                                        "file:" + source});
    QCOMPARE(tag.exitCode, 0);

    const ProgramRun r = run({"--convert", "--output", root() + "/out", source});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const Probe p = probe(root() + "/out/tagged.mp3");
    QCOMPARE(p.codecs, (QStringList{"mp3", "png"}));
    const QMap<QString, QString> expected{{"title", "Née à Paris"}, {"artist", "The Artist"},
                                          {"album", "The Album"},   {"album_artist", "Various"},
                                          {"track", "3/12"},        {"disc", "2/2"},
                                          {"genre", "Jazz"}};
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QCOMPARE(p.tags.value(it.key()), it.value());
    }
    QVERIFY2(p.tags.value("date").startsWith("1999"), qPrintable(p.tags.value("date")));
    // The picture is the source's, byte for byte.
    const auto extract = runTool(
        "ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + root() + "/out/tagged.mp3",
                   "-map", "0:v", "-c", "copy", "-f", "image2", "file:" + root() + "/back.png"});
    QCOMPARE(extract.exitCode, 0);
    QCOMPARE(FlacFixtures::bytesOf(root() + "/back.png"),
             FlacFixtures::bytesOf(root() + "/cover.png"));
}

// The sample rate of the result is the one LAME picks itself for the bitrate,
// as in the window's bitrate step: every bitrate, at the usual source rates,
// one and two channels, against the real LAME program.
void TestHeadless::outputRateIsLames_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
        for (int channels : {1, 2}) {
            QTest::addRow("%d Hz, %d ch", rate, channels) << rate << channels;
        }
    }
}

void TestHeadless::outputRateIsLames() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    // What LAME sees in the window's path: the source at a rate an MP3 can have.
    const int seen = rate > 48000 ? 48000 : rate;
    const QString wav = root() + "/tone.wav";
    QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                ffmpegArgsTone(440, 0.3, seen, channels), "-ac",
                                QString::number(channels), "file:" + wav})
                 .exitCode,
             0);
    for (int kbps :
         {320, 256, 224, 192, 160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8}) {
        const QString mp3 = root() + "/tone.mp3";
        QCOMPARE(
            runTool("lame", {"--quiet", "-h", "-m", "s", "-b", QString::number(kbps), wav, mp3})
                .exitCode,
            0);
        const int lameRate = probe(mp3).sampleRate;
        QVERIFY2(SingleEncode::lameOutputRate(kbps, rate, channels) == lameRate,
                 qPrintable(QString("%1 kbps: LAME writes %2 Hz, the encode asks for %3 Hz")
                                .arg(kbps)
                                .arg(lameRate)
                                .arg(SingleEncode::lameOutputRate(kbps, rate, channels))));
    }
}

// A source that is no FLAC file has its format probed before its encode
// starts (by ffprobe when the PATH has one, otherwise from ffmpeg's description
// of its input), while the other jobs go on. The probe of a mono WAV named
// .flac must bring its one channel to the encode: at 64 kbps LAME keeps
// 44.1 kHz for one channel and lowers the rate for two.
void TestHeadless::probedSourceBesideFlac_data() {
    QTest::addColumn<bool>("ffprobe");
    QTest::newRow("ffprobe on the PATH") << true;
    QTest::newRow("no ffprobe: ffmpeg's description") << false;
}

void TestHeadless::probedSourceBesideFlac() {
    QFETCH(bool, ffprobe);
    const QString voice = root() + "/in/voice.flac";
    const QString song = root() + "/in/song.flac";
    QVERIFY(HostileFixtures::makeTone(voice, 2, 44100, 1, "wav"));
    QVERIFY(HostileFixtures::makeTone(song, 2, 44100, 2, "flac"));
    // What LAME itself writes from this audio at 64 kbps.
    const QString wav = root() + "/voice.wav";
    const QString lame = root() + "/voice-lame.mp3";
    QVERIFY(QFile::copy(voice, wav));
    QCOMPARE(runTool("lame", {"--quiet", "-h", "-m", "s", "-b", "64", wav, lame}).exitCode, 0);
    QCOMPARE(probe(lame).sampleRate, 44100);

    const QString tools = root() + "/tools";
    const QString seen = root() + "/probe-saw-the-other-result";
    QVERIFY(QDir().mkpath(tools));
    if (ffprobe) {
        // An ffprobe that answers only once the other file's result is in
        // place (or after 20 s): an engine that waits for the probe before it
        // starts the next job never gets there.
        const QString real = QStandardPaths::findExecutable("ffprobe");
        QVERIFY(!real.isEmpty());
        QVERIFY(HostileFixtures::writeBytes(
            tools + "/ffprobe", QString("#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                        "for i in $(seq 200); do\n"
                                        "  if [ -e '%1' ]; then echo yes > '%2'; break; fi\n"
                                        "  sleep 0.1\n"
                                        "done\n"
                                        "exec '%3' \"$@\"\n")
                                    .arg(root() + "/out/song.mp3", seen, real)
                                    .toUtf8()));
        QVERIFY(QFile::setPermissions(tools + "/ffprobe",
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    path_ = tools;

    const ProgramRun r = run(
        {"--convert", "--bitrate", "64", "--jobs", "2", "--output", root() + "/out", voice, song});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.err, QString());
    if (ffprobe) {
        QCOMPARE(FlacFixtures::bytesOf(seen), QByteArray("yes\n"));
    }
    const Probe voiceResult = probe(root() + "/out/voice.mp3");
    QCOMPARE(voiceResult.channels, 1);
    QCOMPARE(voiceResult.sampleRate, 44100);
    QCOMPARE(voiceResult.bitRate, qint64(64000));
    const Probe songResult = probe(root() + "/out/song.mp3");
    QCOMPARE(songResult.sampleRate, 24000);
    QCOMPARE(songResult.bitRate, qint64(64000));
}

// The result's audio is what LAME makes from a lossless intermediate (a WAV of
// the source) at `--convert`'s settings (-h, joint stereo): for a 16-bit source
// at an unchanged rate, the very same samples; where LAME lowers the rate the
// coding noise must stay within 0.5 dB of LAME's (at 48 kbps ffmpeg's path
// resamples in LAME's place: LAME's frames there hold no info tag).
void TestHeadless::audioEqualsLameFromLosslessIntermediate_data() {
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("sameSamples");
    QTest::newRow("320 kbps") << 320 << 44100 << 2 << 16 << true;
    QTest::newRow("128 kbps") << 128 << 44100 << 2 << 16 << true;
    QTest::newRow("192 kbps at 48 kHz") << 192 << 48000 << 2 << 16 << true;
    QTest::newRow("128 kbps mono") << 128 << 44100 << 1 << 16 << true;
    QTest::newRow("256 kbps from 24 bits") << 256 << 44100 << 2 << 24 << true;
    QTest::newRow("96 kbps, LAME lowers the rate") << 96 << 44100 << 2 << 16 << false;
    QTest::newRow("48 kbps, LAME lowers the rate") << 48 << 44100 << 2 << 16 << false;
}

void TestHeadless::audioEqualsLameFromLosslessIntermediate() {
    QFETCH(int, kbps);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(bool, sameSamples);
    const QString source = root() + "/in/music.flac";
    QVERIFY(makeMusicFlac(source, rate, channels, bits, 6.0));
    const ProgramRun r =
        run({"--convert", "--bitrate", QString::number(kbps), "--output", root() + "/out", source});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QString result = root() + "/out/music.mp3";

    const QString wav = root() + "/music.wav";
    const QString lame = root() + "/lame.mp3";
    // The intermediate keeps every bit of the source.
    QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + source, "-c:a",
                                bits == 16 ? "pcm_s16le" : "pcm_s24le", "file:" + wav})
                 .exitCode,
             0);
    QCOMPARE(runTool("lame", {"--quiet", "-h", "-m", "j", "-b", QString::number(kbps), wav, lame})
                 .exitCode,
             0);
    const Probe ours = probe(result);
    const Probe theirs = probe(lame);
    QCOMPARE(ours.sampleRate, theirs.sampleRate);
    QCOMPARE(ours.channels, theirs.channels);
    QCOMPARE(ours.bitRate, theirs.bitRate);

    const int outRate = theirs.sampleRate;
    const QVector<qint16> reference = decode(source, outRate, channels);
    const QVector<qint16> oursPcm = decode(result, outRate, channels);
    const QVector<qint16> lamePcm = decode(lame, outRate, channels);
    QVERIFY(reference.size() > qsizetype(outRate) * channels * 5);
    QVERIFY2(
        std::abs(oursPcm.size() - reference.size()) <= qsizetype(channels) * outRate / 50,
        qPrintable(QString("%1 samples against %2").arg(oursPcm.size()).arg(reference.size())));
    const double oursSnr = snr(reference, oursPcm, outRate, channels);
    const double lameSnr = snr(reference, lamePcm, outRate, channels);
    qInfo("%d kbps: coding SNR %.2f dB (one encode) against %.2f dB (LAME from WAV)", kbps, oursSnr,
          lameSnr);
    if (sameSamples) {
        QCOMPARE(oursPcm, lamePcm);
    }
    QVERIFY2(std::abs(oursSnr - lameSnr) <= 0.5,
             qPrintable(QString("%1 dB against %2 dB").arg(oursSnr).arg(lameSnr)));
    QVERIFY(oursSnr > 10);
}

// What the program itself shows of a file's end, for each state: its line,
// the summary on the error output and the exit status; and every source is
// left as it was. What becomes of each damaged or unusual input, and why, is
// told by both batches' engines in test_hostile_inputs.
void TestHeadless::hostileInputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("line"); // the state words of the file's line
    QTest::addColumn<QString>("words");
    QTest::newRow("truncated FLAC")
        << "truncated"
        << "128"
        << "not converted"
        << "the source is damaged (decoding stopped at 0:09.6 of 0:20.0)";
    QTest::newRow("MP3 named .flac") << "mp3"
                                     << "96"
                                     << "converted"
                                     << "";
    QTest::newRow("8 kHz at 320")
        << "8k"
        << "320"
        << "converted, not as asked"
        << "converted at 64 kbps: 320 kbps does not exist for 8 kHz audio";
}

void TestHeadless::hostileInputs() {
    QFETCH(QString, kind);
    QFETCH(QString, bitrate);
    QFETCH(QString, line);
    QFETCH(QString, words);
    const QString source = root() + "/in/" + kind + ".flac";
    using namespace HostileFixtures;
    bool made = true;
    if (kind == "truncated") {
        made = makeTruncatedFlac(source);
    } else if (kind == "mp3") {
        made = makeTone(source, 2, 44100, 2, kind);
    } else if (kind == "8k") {
        made = makeTone(source, 2, 8000, 1, "flac");
    }
    QVERIFY(made);
    const QByteArray before = FlacFixtures::bytesOf(source);
    const bool resultExists = line.startsWith("converted");

    const ProgramRun r =
        run({"--convert", "--bitrate", bitrate, "--output", root() + "/out", source});
    QCOMPARE(r.exitCode, line == "converted" ? 0 : 1);
    QString expected = "1/1 " + line + ": " + source;
    if (line.startsWith("converted")) {
        expected += " -> " + root() + "/out/" + kind + ".mp3";
    }
    if (!words.isEmpty()) {
        expected += " (" + words + ")";
        // The summary names the file again, with the same words.
        QCOMPARE(r.err, "Needs attention:\n  " + source + ": " + line + ": " + words + "\n");
    } else {
        QCOMPARE(r.err, QString());
    }
    QCOMPARE(r.out.section('\n', 0, 0), expected);
    QCOMPARE(QFileInfo::exists(root() + "/out/" + kind + ".mp3"), resultExists);
    QCOMPARE(FlacFixtures::bytesOf(source), before);
    // No temporary result and no work folder are left.
    QCOMPARE(filesUnder(root() + "/out"),
             resultExists ? QStringList{kind + ".mp3"} : QStringList{});
    QCOMPARE(
        QDir(root() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{});
}

// An embedded ffmpeg whose shared library cannot be loaded: found before the
// first file, named for every file that needs it (a WAV named .flac), nothing
// written for those; a FLAC file is converted in the program without it. The
// library is one that ffmpeg loads and the program does not.
void TestHeadless::toolThatCannotStart() {
    QString library;
    const auto ldd = runTool("ldd", {QStandardPaths::findExecutable("ffmpeg")});
    for (const QString& line : ldd.output.split('\n')) {
        if (line.trimmed().startsWith("libavcodec.so")) {
            library = line.trimmed().section(' ', 0, 0);
        }
    }
    QVERIFY2(!library.isEmpty(), qPrintable(ldd.output));
    QVERIFY(QDir(root()).mkpath("broken libraries"));
    QVERIFY(HostileFixtures::writeBytes(root() + "/broken libraries/" + library, QByteArray()));
    QVERIFY(QDir(root()).mkpath("in"));
    for (const char* name : {"a", "b"}) {
        QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                    ffmpegArgsTone(440, 0.5, 44100, 2), "-f", "wav",
                                    "file:" + root() + "/in/" + name + ".flac"})
                     .exitCode,
                 0);
    }
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/c.flac", 440, 0.5));
    QProcess program;
    QProcessEnvironment libraries;
    libraries.insert("LD_LIBRARY_PATH", root() + "/broken libraries");
    PrivateRun::prepare(program, root(), libraries);
    program.start(Program, {"--convert", "--output", root() + "/out", root() + "/in"});
    QVERIFY(program.waitForFinished(-1));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitCode(), 1);
    const QString why = "ffmpeg could not start: the shared library " + root() +
                        "/broken libraries/" + library + " cannot be loaded";
    QCOMPARE(out.count(QRegularExpression("^[123]/3 not converted: .*\\(" +
                                              QRegularExpression::escape(why),
                                          QRegularExpression::MultilineOption)),
             2);
    QVERIFY2(out.contains(QRegularExpression("^[123]/3 converted: " +
                                                 QRegularExpression::escape(root() + "/in/c.flac"),
                                             QRegularExpression::MultilineOption)),
             qPrintable(out));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(err.count(".flac: not converted: " + why), 2); // and again in the summary
    QCOMPARE(filesUnder(root() + "/out"), QStringList{"c.mp3"});
    QCOMPARE(
        QDir(root() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{});
}

// The encode fills the disk of the output folder, where the result is written
// under its temporary name: the file is named with the full disk and the
// folder, and no temporary file stays; the next file, which fits, converts.
void TestHeadless::encodeOnAFullDiskIsNamed() {
    const QString temp = root() + "/temp";
    const QString outFolder = root() + "/out";
    QVERIFY(QDir().mkpath(outFolder));
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start("mount", {"-t", "tmpfs", "-o", "size=300k,mode=0700", "tmpfs", outFolder});
    mount.waitForFinished(-1);
    if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        QSKIP("mounting a small tmpfs needs privileges this test does not have");
    }
    mounted_.prepend(outFolder);
    // 30 s does not fit (480 KB at 128 kbps); half a second does.
    const QString big = root() + "/in/big.flac";
    const QString small = root() + "/in/small.flac";
    QVERIFY(FlacFixtures::makeFlac(big, 440, 30.0));
    QVERIFY(FlacFixtures::makeFlac(small, 440, 0.5));
    const ProgramRun r = run({"--convert", "--jobs", "1", "--output", root() + "/out", big, small});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.out.split('\n');
    QCOMPARE(lines.value(0),
             "1/2 not converted: " + big + " (the disk is full (" + outFolder + "))");
    QCOMPARE(lines.value(1), "2/2 converted: " + small + " -> " + root() + "/out/small.mp3");
    QCOMPARE(filesUnder(root() + "/out"), QStringList{"small.mp3"});
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
}

// Ctrl-C (SIGINT), SIGTERM or SIGHUP in the middle of a batch: the tools
// stop, no partial result and no tool file stay, what was done is reported,
// and the exit status is not 0. The report has a "stopped" line for every
// file, the two running and the two never started.
void TestHeadless::interruptLeavesNothingPartial_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestHeadless::interruptLeavesNothingPartial() {
    QFETCH(int, signal);
    QStringList sources;
    for (int i = 1; i <= 4; ++i) {
        sources << root() + QString("/in/long %1.flac").arg(i);
        QVERIFY(FlacFixtures::makeFlac(sources.last(), 300 + 100 * i, 120.0));
    }
    QMap<QString, QByteArray> before;
    for (const QString& s : sources) {
        before.insert(s, FlacFixtures::bytesOf(s));
    }
    QProcess program;
    PrivateRun::prepare(program, root());
    const QString report = root() + "/report.jsonl";
    program.start(Program, QStringList{"--convert", "--jobs", "2", "--output", root() + "/out",
                                       "--report", report} +
                               sources);
    QVERIFY(program.waitForStarted());
    // Wait until both tools write their partial results.
    QElapsedTimer waited;
    waited.start();
    while (filesUnder(root() + "/out").size() < 2 && program.state() == QProcess::Running) {
        QThread::msleep(20);
    }
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const bool endedBySignal = program.exitStatus() == QProcess::CrashExit;
    QVERIFY2(endedBySignal || program.exitCode() != 0, qPrintable(out));
    QVERIFY2(out.contains("Stopped ("), qPrintable(out));
    QVERIFY2(out.contains("0 of 4 files converted"), qPrintable(out));
    QCOMPARE(filesUnder(root() + "/out"), QStringList{});
    QCOMPARE(
        QDir(root() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{});
    for (const QString& s : sources) {
        QCOMPARE(FlacFixtures::bytesOf(s), before.value(s));
    }
    QStringList stopped;
    for (const QByteArray& line : FlacFixtures::bytesOf(report).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QCOMPARE(object.value("state").toString(), QString("stopped"));
        QVERIFY(object.value("bitrate").isNull());
        stopped << object.value("input").toString();
    }
    stopped.sort();
    QCOMPARE(stopped, sources);
    // No tool of the batch runs on.
    const auto ps = runTool("pgrep", {"-f", root() + "/temp"});
    QVERIFY2(ps.output.trimmed().isEmpty(), qPrintable(ps.output));
}

// The work folder removed under a running batch: the run stops once, with the
// cause, instead of failing every file left one by one.
void TestHeadless::workFolderRemovedStopsOnce() {
    QStringList sources;
    for (int i = 1; i <= 6; ++i) {
        sources << root() + QString("/in/%1.flac").arg(i);
        QVERIFY(FlacFixtures::makeFlac(sources.last(), 300 + 100 * i, 20.0));
    }
    QProcess program;
    PrivateRun::prepare(program, root());
    program.start(Program,
                  QStringList{"--convert", "--jobs", "1", "--output", root() + "/out"} + sources);
    QVERIFY(program.waitForStarted());
    // Once the first file's temporary result stands in out/, its encode runs.
    while (filesUnder(root() + "/out").isEmpty() && program.state() == QProcess::Running) {
        QThread::msleep(5);
    }
    const QStringList work =
        QDir(root() + "/temp").entryList({"tessarine-work-*"}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(work.size(), 1);
    const QString folder = root() + "/temp/" + work.first();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(program.waitForFinished(120000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
             qPrintable(out + err));
    QVERIFY2(out.contains("Stopped (the work folder " + folder +
                          " was removed while the batch ran). 0 of 6 files converted; 6 not "
                          "converted because of the stop."),
             qPrintable(out + err));
    QVERIFY2(out.contains("1/6 stopped: " + sources.first()), qPrintable(out + err));
    QVERIFY2(!out.contains("not converted:"), qPrintable(out + err));
    QVERIFY2(err.isEmpty(), qPrintable(out + err));
    QCOMPARE(filesUnder(root() + "/out"), QStringList{});
}

// Several machines share a library over common storage, each converting its
// share: here two local jobs of GNU parallel, as the README shows it.
void TestHeadless::gnuParallelSplit() {
    const QString parallel = QStandardPaths::findExecutable("parallel");
    if (parallel.isEmpty()) {
        QSKIP("GNU parallel is not installed (scripts/install-deps installs it)");
    }
    const QStringList artists{"Artist A", "Artist B", "Artist C"};
    for (const QString& artist : artists) {
        QVERIFY(FlacFixtures::makeFlac(root() + "/lib/" + artist + "/Album/1.flac", 440, 0.5));
        QVERIFY(FlacFixtures::makeFlac(root() + "/lib/" + artist + "/Album/2.flac", 550, 0.5));
    }
    QProcess split;
    QProcessEnvironment path;
    path.insert("PATH", QString(TESSARINE_APP_DIR) + ":" + qEnvironmentVariable("PATH"));
    PrivateRun::prepare(split, root(), path);
    split.setWorkingDirectory(root() + "/lib");
    split.setProcessChannelMode(QProcess::MergedChannels);
    // The README's line: one job per top folder, each a whole `tessarine --convert`.
    split.start(parallel,
                {"--will-cite", "-j2", "tessarine", "--convert", "--keep-tree", "--jobs", "1",
                 "--output", root() + "/out", ":::", "Artist A", "Artist B", "Artist C"});
    QVERIFY(split.waitForFinished(-1));
    const QString out = QString::fromUtf8(split.readAll());
    QVERIFY2(split.exitCode() == 0, qPrintable(out));
    QCOMPARE(out.count("Done. 2 of 2 files converted."), 3);
    QCOMPARE(filesUnder(root() + "/out"),
             (QStringList{"Artist A/Album/1.mp3", "Artist A/Album/2.mp3", "Artist B/Album/1.mp3",
                          "Artist B/Album/2.mp3", "Artist C/Album/1.mp3", "Artist C/Album/2.mp3"}));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"

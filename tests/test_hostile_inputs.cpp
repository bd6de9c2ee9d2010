// Damaged and unusual inputs with the real tools, from one table of cases
// (support/HostileCases.h): what the result check says of them, that LAME
// follows the bitrate rule the check words its findings with, and what the
// window's batch and `tessarine --convert`'s engine each do and say with them.
#include "convert/FfmpegCommand.h"
#include "convert/FlacHeader.h"
#include "convert/Mp3Bitrates.h"
#include "convert/OutputPath.h"
#include "convert/ResultCheck.h"
#include "convert/SingleEncode.h"
#include "convert/ToolProcess.h"
#include "convert/parallel/HeadlessBatch.h"
#include "convert/parallel/HeadlessPlan.h"
#include "convert/window/Bit.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/HostileCases.h"
#include "support/HostileFixtures.h"
#include "support/RecordingObserver.h"
#include "support/TestEnvironment.h"

#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using HostileCases::Case;
using HostileCases::Group;
using HostileCases::Outcome;
using HostileCases::Setup;
using ResultCheck::State;

Q_DECLARE_METATYPE(ResultCheck::State)

namespace {

constexpr int FastCycleMs = 10;

// The owner given to a file of "another user": no account needs to exist.
constexpr uid_t OtherUid = 54321;

struct Surroundings;
struct Places;

QString systemFfmpeg() {
    return QStandardPaths::findExecutable("ffmpeg");
}

// The two tool runs of a conversion, done here with this machine's programs.
QString convertByHand(const QString& source, const QString& folder, const QString& bitrate) {
    const QString first = folder + "/first.mp3";
    QString result = folder + "/result.mp3";
    QFile::remove(first);
    QFile::remove(result);
    FlacFixtures::runTool("ffmpeg", FfmpegCommand::ffmpegArguments(source, first));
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
    void sourcesThroughBothBatches_data() { casesOf(Group::Sources); }
    void sourcesThroughBothBatches() { runCase(); }
    void carefulReadingThroughBothBatches_data() { casesOf(Group::CarefulReading); }
    void carefulReadingThroughBothBatches() { runCase(); }
    void bitratesThroughBothBatches_data() { casesOf(Group::Bitrates); }
    void bitratesThroughBothBatches() { runCase(); }
    void placesThroughBothBatches_data() { casesOf(Group::Places); }
    void placesThroughBothBatches() { runCase(); }
    void outputNamesAnInputInBothBatches_data() { casesOf(Group::OutputNamesInput); }
    void outputNamesAnInputInBothBatches() { runCase(); }

private:
    void casesOf(Group group) const;
    void runCase();
    void prepare(const Case& c, const QString& root, const QString& name, Places& places) const;
    void surround(const Case& c, const Places& places, Surroundings& around) const;
    void throughTheWindow(const Case& c, TestEnvironment& env, Places& places);
    void throughConvert(const Case& c, Places& places);
    void verifyPlaces(const Case& c, const QList<Outcome>& outcomes, const Places& places);

    HostileCases::Fixtures fixtures_;
    QList<Case> cases_;
    QTemporaryDir folder_;
};

void TestHostileInputs::initTestCase() {
    QVERIFY(folder_.isValid());
    QVERIFY(fixtures_.make(folder_.path()));
    cases_ = HostileCases::all(fixtures_);
    // The source's own test tool, an independent reader, agrees on which
    // fixtures are damaged in a way only a careful reading finds.
    for (const Case& c : std::as_const(cases_)) {
        if (c.group == Group::CarefulReading) {
            const auto flacTest = FlacFixtures::runTool(
                "flac", {"-t", "-s", fixtures_.path(c.inputs.first().fixture)});
            QVERIFY2((flacTest.exitCode == 0) ==
                         (c.outcomes.first().state == FileOutcome::State::Converted),
                     qPrintable(c.name + ": " + flacTest.output));
        }
    }
    // The older result is one of ours, as another tag reader sees it.
    const auto tags = FlacFixtures::runTool("mid3v2", {"-l", fixtures_.path("older result.mp3")});
    QVERIFY2(tags.output.contains("TXXX=Tessarine=result of Tessarine"), qPrintable(tags.output));
}

// The result check alone, on the files of every case a plain decode can judge,
// converted here by hand.
void TestHostileInputs::checkJudgesRealFiles_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("text");
    for (const Case& c : std::as_const(cases_)) {
        if (c.inputs.size() != 1 || c.setup != Setup::None || c.inputs.first().fixture.isEmpty()) {
            continue;
        }
        const Outcome outcome = c.ofWindow().first();
        if (c.group == Group::CarefulReading && outcome.state != FileOutcome::State::Converted) {
            continue; // a plain decode does not find it
        }
        const State state = outcome.state == FileOutcome::State::Converted    ? State::AsAsked
                            : outcome.state == FileOutcome::State::NotAsAsked ? State::NotAsAsked
                                                                              : State::NotConverted;
        const QString text = outcome.reason;
        QTest::newRow(qPrintable(c.name))
            << fixtures_.path(c.inputs.first().fixture) << c.typed << state << text;
    }
}

void TestHostileInputs::checkJudgesRealFiles() {
    QFETCH(QString, source);
    QFETCH(QString, bitrate);
    QFETCH(State, state);
    QFETCH(QString, text);
    QTemporaryDir work;
    const QString result = convertByHand(source, work.path(), bitrate);
    const ResultCheck::Verdict verdict =
        ResultCheck::check(systemFfmpeg(), source, result, bitrate, FastCycleMs);
    QCOMPARE(verdict.reason, text);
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
                                                       FlacHeader::read(source))));
    const int exitCode = Runner::waitForTool(encode, FastCycleMs, nullptr, nullptr);
    QCOMPARE(exitCode, 0);
    const ResultCheck::AudioReading read = FfmpegCommand::parseDecodeOutput(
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
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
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
    BrokenLibrary(const BrokenLibrary&) = delete;
    BrokenLibrary& operator=(const BrokenLibrary&) = delete;

private:
    QByteArray old_;
};

// A small disk (tmpfs) mounted at a folder, where this user may mount. Undone
// when dropped.
class SmallDisk {
public:
    SmallDisk(const QString& folder, const QString& size)
        : folder_(folder),
          mounted_(FlacFixtures::runTool("mount", {"-t", "tmpfs", "-o",
                                                   "size=" + size + ",mode=0700", "tmpfs", folder})
                       .exitCode == 0) {}
    ~SmallDisk() {
        if (mounted_) {
            FlacFixtures::runTool("umount", {folder_});
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_;
};

// Watches the output folder while a batch runs (both batches serve events
// while their tools work) and, once the result's temporary file stands there,
// renames another file over it or removes the folder with it, once.
class OnTemporaryResult {
public:
    OnTemporaryResult(const QString& folder, Setup setup) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this, folder, setup] {
            const QStringList names = QDir(folder).entryList(
                {".*.tessarine-*"}, QDir::Files | QDir::Hidden | QDir::System);
            if (names.isEmpty()) {
                return;
            }
            timer_.stop();
            const QString temporary = folder + "/" + names.first();
            if (setup == Setup::TemporaryResultSwapped) {
                const QString planted = folder + "/planted";
                acted_ = HostileFixtures::writeBytes(planted, "planted") &&
                         std::rename(QFile::encodeName(planted).constData(),
                                     QFile::encodeName(temporary).constData()) == 0;
            } else {
                acted_ = QDir(folder).removeRecursively();
            }
        });
        timer_.start();
    }
    bool acted() const { return acted_; }

private:
    QTimer timer_;
    bool acted_ = false;
};

// The case's setup around one batch's output folder, for as long as it lives.
struct Surroundings {
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<BrokenLibrary> broken;
    std::unique_ptr<SmallDisk> smallDisk;
    std::unique_ptr<OnTemporaryResult> watcher;

    // The watcher, when the case has one, did what it is there for.
    bool watched() const { return !watcher || watcher->acted(); }
};

// What ffprobe, an independent reader, hears in a file.
struct Heard {
    QString codec;
    int channels = 0;
    int sampleRate = 0;
    qint64 bitRate = 0;
    double seconds = 0;
};

Heard hear(const QString& path) {
    const auto run = FlacFixtures::runTool(
        "ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,channels,sample_rate,bit_rate:format=duration", "-of",
                    "default=noprint_wrappers=1", "file:" + path});
    Heard heard;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1).trimmed();
        if (key == "codec_name") {
            heard.codec = value;
        } else if (key == "channels") {
            heard.channels = value.toInt();
        } else if (key == "sample_rate") {
            heard.sampleRate = value.toInt();
        } else if (key == "bit_rate") {
            heard.bitRate = value.toLongLong();
        } else if (key == "duration") {
            heard.seconds = value.toDouble();
        }
    }
    return heard;
}

// The pictures of an MP3 as mutagen, an independent tag reader, finds them:
// "<MIME type> <bytes in hex>" each.
QStringList picturesOf(const QString& path) {
    const auto run = FlacFixtures::runTool(
        "/usr/bin/python3",
        {"-c",
         "import sys; from mutagen.id3 import ID3\n"
         "for f in ID3(sys.argv[1]).getall('APIC'): print(f.mime, f.data.hex())",
         path});
    return run.output.split('\n', Qt::SkipEmptyParts);
}

// What a file holds, read only where reading cannot wait: a FIFO is told by
// its kind, never opened.
QByteArray contentsOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        return "(a FIFO)";
    }
    return FlacFixtures::bytesOf(path);
}

QString stateWords(FileOutcome::State state) {
    switch (state) {
    case FileOutcome::State::Converted:
        return "converted";
    case FileOutcome::State::UpToDate:
        return "up to date";
    case FileOutcome::State::NotAsAsked:
        return "converted, not as asked";
    case FileOutcome::State::NotConverted:
        return "not converted";
    case FileOutcome::State::Stopped:
        return "stopped";
    case FileOutcome::State::WouldConvert:
        return "would convert";
    case FileOutcome::State::WouldConvertNotAsAsked:
        return "would convert, not as asked";
    case FileOutcome::State::LeftOut:
        return "left out";
    case FileOutcome::State::Refreshed:
    case FileOutcome::State::WouldRefresh:
    case FileOutcome::State::Removed:
    case FileOutcome::State::WouldRemove:
    case FileOutcome::State::CoverCopied:
    case FileOutcome::State::WouldCopyCover:
    case FileOutcome::State::NotRemoved:
        break; // a mirror's upkeep: not one of these runs
    }
    return "?";
}

// Each file's input, state and reason, in the order the batch recorded them.
QStringList said(const QList<FileOutcome>& outcomes) {
    QStringList lines;
    for (const FileOutcome& outcome : outcomes) {
        lines << outcome.input + " | " + stateWords(outcome.state) + " | " + outcome.reason;
    }
    return lines;
}

// One batch's own folders and what stood in them before it ran.
struct Places {
    QString root;                      // the test's folder (%ROOT% in a case's words)
    QString in;                        // %IN%
    QString out;                       // %OUT%
    QStringList inputs;                // the files listed, in order
    QMap<QString, QByteArray> sources; // each input file as it was
    QMap<QString, QByteArray> before;  // what stood in the output folder, by name
    QMap<QString, QFile::Permissions> modes;

    void takeStock();
    QString say(QString text) const {
        return text.replace("%IN%", in).replace("%OUT%", out).replace("%ROOT%", root);
    }
    // A case's outcomes as said() words a batch's, with its places filled in.
    QStringList expected(const QList<Outcome>& outcomes) const {
        QStringList lines;
        for (const Outcome& outcome : outcomes) {
            lines << say("%IN%/" + outcome.input + " | " + stateWords(outcome.state) + " | " +
                         outcome.reason);
        }
        return lines;
    }
};

} // namespace

// Puts the case's setup in place around a batch's output folder.
void TestHostileInputs::surround(const Case& c, const Places& places, Surroundings& around) const {
    const QString output = places.out + "/" + HostileCases::resultName(c.outputOf);
    const QString input = places.in + "/" + c.outputOf;
    if (c.setup == Setup::OlderResult || c.setup == Setup::ReadOnlyOlderResult) {
        QVERIFY(QFile::copy(fixtures_.path("older result.mp3"), output));
        // Read-only by its mode bits, which tell it for every user, root too.
        QVERIFY(QFile::setPermissions(output,
                                      c.setup == Setup::ReadOnlyOlderResult
                                          ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                          : QFile::ReadOwner | QFile::WriteOwner));
    } else if (c.setup == Setup::OutputIsLinkToInput) {
        QVERIFY(QFile::link(input, output));
    } else if (c.setup == Setup::OutputIsHardLinkOfInput) {
        QCOMPARE(
            ::link(QFile::encodeName(input).constData(), QFile::encodeName(output).constData()), 0);
    } else if (c.setup == Setup::ReadOnlyOutputFolder) {
        around.readOnly = std::make_unique<ReadOnlyFolder>(places.out);
        QVERIFY(around.readOnly->refusesWriting());
    } else if (c.setup == Setup::FullOutputFolder || c.setup == Setup::FullToolFolder) {
        const bool output = c.setup == Setup::FullOutputFolder;
        around.smallDisk = std::make_unique<SmallDisk>(output ? places.out : places.root + "/tools",
                                                       output ? "256k" : "600k");
        QVERIFY(around.smallDisk->mounted());
    } else if (c.setup == Setup::ToolLibraryDamaged) {
        around.broken = std::make_unique<BrokenLibrary>(places.root + "/broken libraries");
    } else if (c.setup == Setup::OtherUsersOlderResult) {
        QVERIFY(QFile::copy(fixtures_.path("older result.mp3"), output));
        QCOMPARE(::chown(QFile::encodeName(output).constData(), OtherUid, OtherUid), 0);
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    } else if (c.setup == Setup::FolderAtOutput) {
        QVERIFY(QDir().mkdir(output));
    } else if (c.setup == Setup::FifoAtOutput) {
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    } else if (c.setup == Setup::NotOursAtOutput) {
        QVERIFY(QFile::copy(fixtures_.path("own.mp3"), output));
    } else if (c.setup == Setup::TemporaryResultSwapped ||
               c.setup == Setup::OutputFolderRemovedWhileConverting) {
        around.watcher = std::make_unique<OnTemporaryResult>(places.out, c.setup);
    }
}

void TestHostileInputs::casesOf(Group group) const {
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases_.size(); ++i) {
        if (cases_.at(i).group == group) {
            QTest::newRow(qPrintable(cases_.at(i).name)) << i;
        }
    }
}

// One case through the window's batch and then through `--convert`'s engine,
// each with its own copy of the input files and its own output folder.
void TestHostileInputs::runCase() {
    QFETCH(int, index);
    const Case& c = cases_.at(index);
    TestEnvironment env;
    QVERIFY(QDir().mkpath(env.root() + "/tools"));
    qputenv("TEMP", QFile::encodeName(env.root() + "/tools"));
    const QString trial = env.root() + "/trial";
    QVERIFY(QDir().mkpath(trial));
    if (c.setup == Setup::ReadOnlyOutputFolder && !ReadOnlyFolder(trial).refusesWriting()) {
        QSKIP("this user can write in a folder of mode 0500 and cannot mount a read-only "
              "file system over it");
    }
    if ((c.setup == Setup::FullOutputFolder || c.setup == Setup::FullToolFolder) &&
        !SmallDisk(trial, "64k").mounted()) {
        QSKIP("mounting a small tmpfs needs privileges this test does not have");
    }
    if (c.setup == Setup::OtherUsersOlderResult && ::geteuid() != 0) {
        QSKIP("giving a file to another user needs root");
    }
    if (c.setup == Setup::TempIsAFile) {
        const QString file = env.root() + "/temp file";
        QVERIFY(HostileFixtures::writeBytes(file, "a file, not a folder"));
        qputenv("TEMP", QFile::encodeName(file));
    }
    Places window;
    prepare(c, env.root(), "window", window);
    if (!QTest::currentTestFailed()) {
        throughTheWindow(c, env, window);
    }
    if (!QTest::currentTestFailed() && c.kbps > 0) {
        Places convert;
        prepare(c, env.root(), "convert", convert);
        if (!QTest::currentTestFailed()) {
            throughConvert(c, convert);
        }
    }
    qunsetenv("TEMP");
}

// A batch's own folders under root/<name>: its copy of the case's inputs, and
// its output folder.
void TestHostileInputs::prepare(const Case& c, const QString& root, const QString& name,
                                Places& places) const {
    places.root = root;
    places.in = root + "/" + name + "/in";
    places.out = c.beside ? places.in : root + "/" + name + "/out";
    QVERIFY(QDir().mkpath(places.in));
    if (c.setup == Setup::OutputFolderIsLinkToInputFolder) {
        QVERIFY(QFile::link(places.in, places.out));
    } else {
        QVERIFY(QDir().mkpath(places.out));
    }
    for (const HostileCases::Input& input : c.inputs) {
        const QString path = places.in + "/" + input.path;
        if (input.fifo) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (!input.hardLinkOf.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            const QString first = places.in + "/" + input.hardLinkOf;
            QCOMPARE(
                ::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()),
                0);
        } else if (!input.fixture.isEmpty() && !places.sources.contains(path)) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::copy(fixtures_.path(input.fixture), path));
            places.sources.insert(path, FlacFixtures::bytesOf(path));
        }
        places.inputs << path;
    }
}

// What stands in the output folder, once the setup is in place.
void Places::takeStock() {
    for (const QString& name : FlacFixtures::entriesOf(out)) {
        before.insert(name, contentsOf(out + "/" + name));
        modes.insert(name, QFileInfo(out + "/" + name).permissions());
    }
}

void TestHostileInputs::throughTheWindow(const Case& c, TestEnvironment& env, Places& places) {
    FakeConversionWindow window;
    window.folderText = places.out;
    window.option1 = !c.beside;
    window.option2 = c.beside;
    window.bitrate = c.typed;
    window.addFiles(places.inputs);
    ConversionBatch batch(FastCycleMs);
    Surroundings around;
    surround(c, places, around);
    if (QTest::currentTestFailed()) {
        return;
    }
    places.takeStock();
    if (c.setup == Setup::OutputFolderRemoved) {
        // After the start's folder test, before the file's work.
        window.bar.onText = [&](const QString& text) {
            if (text.startsWith("Processing: ")) {
                QDir(places.out).removeRecursively();
            }
        };
    }
    batch.PushButton2_Click(window);
    // What broke the tools or closed the folder ends with the batch; a small
    // disk stays until its results are checked.
    around.broken.reset();
    around.readOnly.reset();
    QVERIFY(around.watched());

    // Each file's state and reason, in the order the batch recorded them; one
    // closing message, whose summary counts them.
    QCOMPARE(said(batch.outcomes()), places.expected(c.ofWindow()));
    const QStringList closings = env.prompts.closings();
    QCOMPARE(closings.size(), 1);
    QCOMPARE(closings.first().section("\n\n", 0, 0), places.say(c.summary));
    QCOMPARE(env.prompts.errors(), QStringList());
    int results = 0;
    for (const Outcome& outcome : c.ofWindow()) {
        results += outcome.kbps > 0 ? 1 : 0;
    }
    // LAME ran once for each file whose source passed its check.
    QCOMPARE(window.bar.texts.count(Runner::pleaseWait(1)),
             c.windowLameRuns >= 0 ? c.windowLameRuns : results);
    QVERIFY(!batch.converting());
    verifyPlaces(c, c.ofWindow(), places);
}

void TestHostileInputs::throughConvert(const Case& c, Places& places) {
    QList<HeadlessPlan::Source> sources;
    for (const QString& input : std::as_const(places.inputs)) {
        sources.append({input, QString()});
    }
    HeadlessPlan::Destination destination;
    destination.beside = c.beside;
    destination.folder = c.beside ? QString() : places.out;
    QList<HeadlessItem> items;
    RecordingObserver observer;
    HeadlessBatch::Options options;
    options.kbps = c.kbps;
    options.overwrite = c.overwrite;
    HeadlessBatch batch(options, observer);
    int status = -1;
    Surroundings around;
    surround(c, places, around);
    if (QTest::currentTestFailed()) {
        return;
    }
    places.takeStock();
    // Planned as the program plans it: with the places as they stand.
    items = HeadlessPlan::items(sources, destination);
    if (c.setup == Setup::OutputFolderRemoved) {
        observer.onStarted = [&](const QString&) { QDir(places.out).removeRecursively(); };
    }
    status = batch.run(items);
    // What broke the tools or closed the folder ends with the batch; a small
    // disk stays until its results are checked.
    around.broken.reset();
    around.readOnly.reset();
    QVERIFY(around.watched());

    // Each file's state and reason, in the order of the files; the observer
    // was told the same.
    QCOMPARE(said(batch.outcomes()), places.expected(c.ofHeadless()));
    QCOMPARE(said(observer.outcomes), said(batch.outcomes()));
    bool allAsAsked = true;
    for (const Outcome& outcome : c.ofHeadless()) {
        allAsAsked = allAsAsked && outcome.state == FileOutcome::State::Converted;
    }
    QCOMPARE(observer.begun, 1);
    QCOMPARE(observer.total, int(items.size()));
    QCOMPARE(observer.startedInputs.size(), items.size());
    QCOMPARE(observer.ended, 1);
    QCOMPARE(observer.stopReason, QString());
    QCOMPARE(status, allAsAsked ? 0 : 1);
    verifyPlaces(c, c.ofHeadless(), places);
}

// After a batch: every input as it was; the results the outcomes name, each an
// MP3 at its bitrate holding its own source's audio; in the output folder
// nothing else than what stood there before, as it was unless a result took its
// name; and nothing left in the tool folder.
void TestHostileInputs::verifyPlaces(const Case& c, const QList<Outcome>& outcomes,
                                     const Places& places) {
    for (auto it = places.sources.cbegin(); it != places.sources.cend(); ++it) {
        QVERIFY2(FlacFixtures::bytesOf(it.key()) == it.value(), qPrintable(it.key()));
    }
    QStringList results;
    for (const Outcome& outcome : outcomes) {
        if (outcome.kbps == 0) {
            continue;
        }
        const QString source = places.in + "/" + outcome.input;
        const QString folder = c.beside ? QFileInfo(source).path() : places.out;
        const QString name = HostileCases::resultName(outcome.input);
        if (folder == places.out) {
            results << name;
        }
        const Heard result = hear(folder + "/" + name);
        const Heard original = hear(source);
        QCOMPARE(result.codec, QString("mp3"));
        QCOMPARE(result.bitRate, qint64(outcome.kbps) * 1000);
        QCOMPARE(result.channels, original.channels);
        // As long as its source, within the encoder's padding: 0.1 s, or three
        // MP3 frames where those last longer (576 samples each below 32 kHz).
        QVERIFY(result.sampleRate > 0);
        const double frame = (result.sampleRate < 32000 ? 576.0 : 1152.0) / result.sampleRate;
        QVERIFY2(qAbs(result.seconds - original.seconds) < qMax(0.1, 3 * frame),
                 qPrintable(QString("%1 s from %2 s").arg(result.seconds).arg(original.seconds)));
        if (outcome.pictures) {
            QCOMPARE(picturesOf(folder + "/" + name), *outcome.pictures);
        }
    }
    for (auto it = places.before.cbegin(); it != places.before.cend(); ++it) {
        if (!results.contains(it.key())) {
            QVERIFY2(contentsOf(places.out + "/" + it.key()) == it.value(), qPrintable(it.key()));
            QCOMPARE(QFileInfo(places.out + "/" + it.key()).permissions(),
                     places.modes.value(it.key()));
        }
    }
    QStringList expected = places.before.keys() + results;
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(FlacFixtures::entriesOf(places.out), expected);
    // The work folder is gone.
    QCOMPARE(FlacFixtures::entriesOf(places.root + "/tools"), QStringList());
}

QTEST_GUILESS_MAIN(TestHostileInputs)
#include "test_hostile_inputs.moc"

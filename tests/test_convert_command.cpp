// `tessarine --convert` as a cron job or a script meets it: exit status, which
// stream carries which line, which files are made, through the real binary.
#include "support/FlacFixtures.h"
#include "support/HostileFixtures.h"
#include "support/ProgramRun.h"
#include "system/TreeLock.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using FlacFixtures::filesUnder;
using FlacFixtures::runTool;

namespace {

// Path of the binary, used by the tests that start it through their own QProcess instead of
// PrivateRun::run.
const QString Program = PrivateRun::program();

// Every entry, files and folders alike, under `root`, relative, sorted.
QStringList everythingUnder(const QString& root) {
    QStringList entries;
    // Hidden and System entries are listed too, so a dot file such as .tessarine-lock or a hidden
    // temporary result is counted.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(root).relativeFilePath(it.next());
    }
    // Sorted, so comparisons do not depend on the order in which the iterator walks the tree.
    entries.sort();
    return entries;
}

// Only the folder's own entries, without recursion, hidden ones included; the tests use it to show
// that a folder is empty or holds exactly the names they expect.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

// The bitrate in kbps of an MP3's audio stream as ffprobe reads it.
int probedKbps(const QString& path) {
    // The "file:" prefix makes ffprobe read the argument as a plain path, even when the name holds
    // a colon or control characters.
    const auto run = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                         "stream=bit_rate", "-of",
                                         "default=noprint_wrappers=1:nokey=1", "file:" + path});
    // ffprobe prints bits per second: 127600 becomes 127.6 and rounds to 128. Output that is not a
    // number reads as 0, which fails any comparison with a real rate.
    return int(qRound(run.output.trimmed().toDouble() / 1000));
}

} // namespace

// Runs the real binary with command lines and checks its exit status, both output streams, the
// files it leaves and its report.
class TestConvertCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void commandLines_data();
    void commandLines();
    void reportLinesParsedBack();
    void reportHoldsTrueNames();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void closedPipeConvertsEverything();
    void openFileLimitRaised();
    void settlesOnSecondRun();
    void verifyExistingDecodesResultsWhole();
    void variableBitrate_data();
    void variableBitrate();
    void noexecTempUsesTheSystemsFfmpeg();
    void fatNamesSaidWithTheOutcome_data();
    void fatNamesSaidWithTheOutcome();
    void oneRunPerOutputTree_data();
    void oneRunPerOutputTree();
    void killedRunHoldsNothingUp();

private:
    QString root() const { return dir_->path(); }

    // A fresh temporary folder for each test function, so no run sees another test's files.
    QScopedPointer<QTemporaryDir> dir_;
    // The mount point made by noexecTempUsesTheSystemsFfmpeg, remembered so that cleanup can
    // unmount it even when that test fails part way.
    QString mounted_;
};

void TestConvertCommand::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    // These folders exist before every run; temp must still be empty after each row of
    // commandLines.
    for (const char* folder : {"home/Desktop", "config", "temp", "out"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
    // The library of every row: two short files.
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/a.flac", 440, 0.5));
    // Two different tones, so a.flac and b.flac are different files.
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/b.flac", 550, 0.5));
}

void TestConvertCommand::cleanup() {
    // Unmounts first, so that removing the temporary folder does not meet a live mount.
    if (!mounted_.isEmpty()) {
        QProcess::execute("umount", {mounted_});
        mounted_.clear();
    }
    dir_.reset();
}

// Each row: the arguments (ROOT stands for the test's folder), what to add to
// the library first, the exit status, the lines of standard output and of
// standard error as patterns (ROOT again; each line whole, in order), and
// every file the run leaves outside in/ and temp/.
void TestConvertCommand::commandLines_data() {
    QTest::addColumn<QString>("arguments");
    // "text": in/notes.flac holds text; "file": a file "blocker"; "controls":
    // names with ESC, BEL, a tab and a newline; "question": a folder whose
    // name holds "?"; "22k": in/c.flac at 22.05 kHz; "stored": the window
    // stored 192 kbps.
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QStringList>("err");
    QTest::addColumn<QStringList>("made");
    // Escaped for a regular expression; the time part matches, e.g., "0:03" or "12:45".
    const QString done = "Done\\. 2 of 2 files converted\\. Time: \\d+:\\d\\d\\.";
    const QString tryHelp = "Try 'tessarine --help' for more information\\.";
    const QStringList both{"out/a.mp3", "out/b.mp3"};
    const QString notesLine = "3/3 not converted: ROOT/in/notes\\.flac \\(not a FLAC file \\(it "
                              "holds no audio ffmpeg can read\\)\\)";
    const QString dryRunSummary =
        "Dry run, nothing written: 2 of 2 files would be converted\\. Time: \\d+:\\d\\d\\.";
    // No bitrate given and none stored: the window's own first choice.
    const QString firstChoice = "Bitrate: 128 kbps, the window's first choice \\(none stored\\)\\.";

    QTest::newRow("results in the folder named, and the summary says where")
        << "--convert --jobs 1 --output ROOT/out ROOT/in"
        << "" << 0
        << QStringList{"1/2 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/2 converted: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3", done, firstChoice,
                       "Results are in ROOT/out\\."}
        << QStringList{} << both;
    QTest::newRow("a missing output folder is made with its parents")
        << "--convert --jobs 1 --output ROOT/out/new/deeper ROOT/in"
        << "" << 0
        << QStringList{"Made the output folder ROOT/out/new/deeper\\.",
                       "1/2 converted: ROOT/in/a\\.flac -> ROOT/out/new/deeper/a\\.mp3",
                       "2/2 converted: ROOT/in/b\\.flac -> ROOT/out/new/deeper/b\\.mp3",
                       done,
                       firstChoice,
                       "Results are in ROOT/out/new/deeper\\."}
        << QStringList{} << QStringList{"out/new/deeper/a.mp3", "out/new/deeper/b.mp3"};
    // The extra makes ROOT/blocker a plain file, so the folder cannot be made under it; the file
    // stays, which is why it is the only entry in made.
    QTest::newRow("an output folder that cannot be made names the cause")
        << "--convert --output ROOT/blocker/out ROOT/in"
        << "file" << 1 << QStringList{}
        << QStringList{"tessarine: cannot make the output folder ROOT/blocker/out: ROOT/blocker is "
                       "not a folder"}
        << QStringList{"blocker"};
    QTest::newRow("results beside their sources")
        << "--convert --jobs 1 --beside ROOT/in/a.flac"
        << "" << 0
        << QStringList{"1/1 converted: ROOT/in/a\\.flac -> ROOT/in/a\\.mp3",
                       "Done\\. 1 of 1 files converted\\. Time: \\d+:\\d\\d\\.", firstChoice,
                       "Results are beside their sources\\."}
        << QStringList{} << QStringList{"in/a.mp3"};
    QTest::newRow("a file that needs attention is listed on standard error")
        << "--convert --jobs 1 --output ROOT/out ROOT/in"
        << "text" << 1
        << QStringList{"1/3 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/3 converted: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3",
                       notesLine,
                       "Done\\. 2 of 3 files converted; 1 needs attention\\. Time: \\d+:\\d\\d\\.",
                       firstChoice,
                       "Results are in ROOT/out\\."}
        << QStringList{"Needs attention:", "  ROOT/in/notes\\.flac: not converted: not a FLAC "
                                           "file \\(it holds no audio ffmpeg can read\\)"}
        << both;
    // A cron job: nothing at all when every file converted as asked (the output
    // folder made too), so there is nothing to mail.
    QTest::newRow("quiet: nothing at all when every file converted")
        << "--convert --quiet --output ROOT/out/made ROOT/in"
        << "" << 0 << QStringList{} << QStringList{}
        << QStringList{"out/made/a.mp3", "out/made/b.mp3"};
    const QString notesAttention =
        "  ROOT/in/notes\\.flac: not converted: not a FLAC file \\(it holds no audio ffmpeg can "
        "read\\)";
    QTest::newRow("quiet: problems and the summary on standard error")
        << "--convert -q --output ROOT/out ROOT/in"
        << "text" << 1 << QStringList{}
        << QStringList{"Done\\. 2 of 3 files converted; 1 needs attention\\. Time: \\d+:\\d\\d\\.",
                       firstChoice, "Results are in ROOT/out\\.",
                       "Needs attention:", notesAttention}
        << both;
    QTest::newRow("the bitrate given is named alone")
        << "--convert --jobs 1 --bitrate 96 --output ROOT/out ROOT/in/a.flac"
        << "" << 0
        << QStringList{"1/1 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "Done\\. 1 of 1 files converted\\. Time: \\d+:\\d\\d\\.",
                       "Bitrate: 96 kbps\\.", "Results are in ROOT/out\\."}
        << QStringList{} << QStringList{"out/a.mp3"};
    QTest::newRow("the window's stored bitrate is named with where it came from")
        << "--convert --jobs 1 --output ROOT/out ROOT/in/a.flac"
        << "stored" << 0
        << QStringList{"1/1 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "Done\\. 1 of 1 files converted\\. Time: \\d+:\\d\\d\\.",
                       "Bitrate: 192 kbps, the window's stored choice\\.",
                       "Results are in ROOT/out\\."}
        << QStringList{} << QStringList{"out/a.mp3"};
    QTest::newRow("dry run: what would happen, nothing written, no folder made")
        << "--convert --dry-run --jobs 1 --output ROOT/out/new ROOT/in"
        << "" << 0
        << QStringList{"The output folder ROOT/out/new does not exist; it would be made\\.",
                       "1/2 would convert: ROOT/in/a\\.flac -> ROOT/out/new/a\\.mp3",
                       "2/2 would convert: ROOT/in/b\\.flac -> ROOT/out/new/b\\.mp3",
                       dryRunSummary,
                       firstChoice,
                       "Results would go to ROOT/out/new\\."}
        << QStringList{} << QStringList{};
    const QString dryRunRefused = "Dry run, nothing written: 1 of 2 files would be converted; 1 "
                                  "needs attention\\. Time: \\d+:\\d\\d\\.";
    // gone.flac is never made: the dry run refuses it as missing and exits 1, as a real run would.
    QTest::newRow("dry run exits as the run would: a refused file")
        << "--convert --dry-run --jobs 1 --output ROOT/out ROOT/in/a.flac ROOT/in/gone.flac"
        << "" << 1
        << QStringList{"1/2 would convert: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/2 not converted: ROOT/in/gone\\.flac \\(the file is missing\\)",
                       dryRunRefused, firstChoice, "Results would go to ROOT/out\\."}
        << QStringList{"Needs attention:", "  ROOT/in/gone\\.flac: not converted: the file is "
                                           "missing"}
        << QStringList{};
    // Names are taken as the file system holds them, and printed escaped.
    const QString escapedNotesLine = "4/5 not converted: ROOT/in/notes\\\\033\\[2J\\.flac \\(not a "
                                     "FLAC file \\(it holds no audio ffmpeg can read\\)\\)";
    // The folder's name holds ESC and BEL, and the slash puts tab\there.flac inside it; the result
    // is named after the file alone, in out/. In the C++ string, \\\\033 becomes the pattern
    // \\033, which matches a backslash followed by 033.
    const QString escapedFolderLine = "5/5 converted: ROOT/in/T\\\\033\\]0;TITLE\\\\a/tab\\\\there"
                                      "\\.flac -> ROOT/out/tab\\\\there\\.mp3";
    const QString escapedNotesAttention = "  ROOT/in/notes\\\\033\\[2J\\.flac: not converted: not "
                                          "a FLAC file \\(it holds no audio ffmpeg can read\\)";
    const QString questionLine = "3/3 converted: ROOT/in/\\(What's the Story\\) Morning "
                                 "Glory\\?/c\\.flac -> ROOT/out/c\\.mp3";
    const QString noRate = "192 kbps does not exist for 22\\.05 kHz audio";
    // Shared by the run row and the standard error row, so the two messages stay in step.
    const QString notAsAskedLine = "3/3 converted, not as asked: ROOT/in/c\\.flac -> "
                                   "ROOT/out/c\\.mp3 \\(converted at 160 kbps: " +
                                   noRate + "\\)";
    const QString notAsAskedAttention =
        "  ROOT/in/c\\.flac: converted, not as asked: converted at 160 kbps: " + noRate;
    const QString wouldNotAsAskedLine = "3/3 would convert, not as asked: ROOT/in/c\\.flac -> "
                                        "ROOT/out/c\\.mp3 \\(at 160 kbps: " +
                                        noRate + "\\)";
    const QString wouldNotAsAskedSummary = "Dry run, nothing written: 2 of 3 files would be "
                                           "converted; 1 needs attention\\. Time: \\d+:\\d\\d\\.";
    const QString wouldNotAsAskedAttention =
        "  ROOT/in/c\\.flac: would convert, not as asked: at 160 kbps: " + noRate;
    QTest::newRow("names with ESC, BEL, a tab and a newline: converted, printed escaped")
        << "--convert --jobs 1 --output ROOT/out ROOT/in"
        << "controls" << 1
        << QStringList{"1/5 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/5 converted: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3",
                       "3/5 converted: ROOT/in/new\\\\nline\\.flac -> ROOT/out/new\\\\nline\\.mp3",
                       escapedNotesLine,
                       escapedFolderLine,
                       "Done\\. 4 of 5 files converted; 1 needs attention\\. Time: \\d+:\\d\\d\\.",
                       firstChoice,
                       "Results are in ROOT/out\\."}
        << QStringList{"Needs attention:", escapedNotesAttention}
        << QStringList{"out/a.mp3", "out/b.mp3", "out/new\nline.mp3", "out/tab\there.mp3"};
    QTest::newRow("a folder whose name holds ? is walked")
        << "--convert --jobs 1 --output ROOT/out ROOT/in"
        << "question" << 0
        << QStringList{"1/3 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/3 converted: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3",
                       questionLine,
                       "Done\\. 3 of 3 files converted\\. Time: \\d+:\\d\\d\\.",
                       firstChoice,
                       "Results are in ROOT/out\\."}
        << QStringList{} << QStringList{"out/a.mp3", "out/b.mp3", "out/c.mp3"};
    // The rate a 22.05 kHz source can have at most is 160 kbps: the dry run
    // foresees what the run does.
    QTest::newRow("22.05 kHz at 192 kbps: the run converts at 160 kbps")
        << "--convert --jobs 1 --bitrate 192 --output ROOT/out ROOT/in"
        << "22k" << 1
        << QStringList{"1/3 converted: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/3 converted: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3",
                       notAsAskedLine,
                       "Done\\. 2 of 3 files converted; 1 needs attention\\. Time: \\d+:\\d\\d\\.",
                       "Bitrate: 192 kbps\\.",
                       "Results are in ROOT/out\\."}
        << QStringList{"Needs attention:", notAsAskedAttention}
        << QStringList{"out/a.mp3", "out/b.mp3", "out/c.mp3"};
    // Nothing appears in made: the dry run writes no result, even the one it would make at 160
    // kbps.
    QTest::newRow("22.05 kHz at 192 kbps: the dry run says so and exits as the run")
        << "--convert --dry-run --jobs 1 --bitrate 192 --output ROOT/out ROOT/in"
        << "22k" << 1
        << QStringList{"1/3 would convert: ROOT/in/a\\.flac -> ROOT/out/a\\.mp3",
                       "2/3 would convert: ROOT/in/b\\.flac -> ROOT/out/b\\.mp3",
                       wouldNotAsAskedLine,
                       wouldNotAsAskedSummary,
                       "Bitrate: 192 kbps\\.",
                       "Results would go to ROOT/out\\."}
        << QStringList{"Needs attention:", wouldNotAsAskedAttention} << QStringList{};
    // Slips: one line naming the slip, then the hint; nothing converted.
    QTest::newRow("slip: unknown option")
        << "--convert --frobnicate ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: unknown option '--frobnicate'", tryHelp} << QStringList{};
    // 999 is not in the list, so the run stops with status 2 before any file is touched.
    QTest::newRow("slip: bitrate")
        << "--convert --bitrate 999 ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: --bitrate '999' is not one of the bitrates \\(kbps\\): 320, "
                       "256, 224, 192, 160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8",
                       tryHelp}
        << QStringList{};
    QTest::newRow("slip: no file")
        << "--convert --output ROOT/out"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: --convert needs at least one FILE or FOLDER", tryHelp}
        << QStringList{};
    QTest::newRow("slip: beside and output")
        << "--convert --beside --output ROOT/out ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: --beside and --output exclude each other", tryHelp}
        << QStringList{};
    // A report that would take the place of an input or of a result: a slip,
    // found before any work; the file keeps every byte.
    QTest::newRow("slip: the report names an input")
        << "--convert --beside --report ROOT/in/a.flac ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: the report ROOT/in/a\\.flac is an input of this run", tryHelp}
        << QStringList{};
    // The "link" extra makes ROOT/link a symbolic link to ROOT/in, so ROOT/link/b.flac names the
    // same file as an input.
    QTest::newRow("slip: the report names an input through a link to its folder")
        << "--convert --output ROOT/out --report ROOT/link/b.flac ROOT/in"
        << "link" << 2 << QStringList{}
        << QStringList{"tessarine: the report ROOT/link/b\\.flac is an input of this run", tryHelp}
        << QStringList{};
    // The "result" extra puts an older file at out/a.mp3; because the status is 2, commandLines
    // also checks that this file keeps its bytes.
    QTest::newRow("slip: the report names a result")
        << "--convert --output ROOT/out --report ROOT/out/a.mp3 ROOT/in"
        << "result" << 2 << QStringList{}
        << QStringList{"tessarine: the report ROOT/out/a\\.mp3 is where a result of this run goes",
                       tryHelp}
        << QStringList{"out/a.mp3"};
    // out/new does not exist yet: the clash is found from where results would go, not from what is
    // on disk.
    QTest::newRow("slip: the report names a result not made yet")
        << "--convert --output ROOT/out/new --report ROOT/out/new/b.mp3 ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: the report ROOT/out/new/b\\.mp3 is where a result of this run "
                       "goes",
                       tryHelp}
        << QStringList{};
    QTest::newRow("slip: report without a name")
        << "--convert ROOT/in --report"
        << "" << 2 << QStringList{} << QStringList{"tessarine: --report needs a value", tryHelp}
        << QStringList{};
    QTest::newRow("slip: dry run without --convert")
        << "--dry-run ROOT/in"
        << "" << 2 << QStringList{}
        << QStringList{"tessarine: --dry-run works only with --convert", tryHelp} << QStringList{};
}

void TestConvertCommand::commandLines() {
    QFETCH(QString, arguments);
    QFETCH(QString, extra);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(QStringList, made);
    // Each extra sets up what its rows need; the empty string adds nothing.
    if (extra == "text") {
        QVERIFY(HostileFixtures::writeBytes(root() + "/in/notes.flac",
                                            QByteArray("Liner notes, not audio.\n").repeated(50)));
    } else if (extra == "file") {
        QVERIFY(HostileFixtures::writeBytes(root() + "/blocker", "a file, not a folder"));
    } else if (extra == "result") {
        QVERIFY(HostileFixtures::writeBytes(root() + "/out/a.mp3", "an older file of the user"));
    } else if (extra == "link") {
        QVERIFY(QFile::link(root() + "/in", root() + "/link"));
    } else if (extra == "controls") {
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/new\nline.flac", 660, 0.5));
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/T\033]0;TITLE\a/tab\there.flac", 770, 0.5));
        QVERIFY(HostileFixtures::writeBytes(root() + "/in/notes\033[2J.flac",
                                            QByteArray("Liner notes, not audio.\n").repeated(50)));
    } else if (extra == "question") {
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/(What's the Story) Morning Glory?/c.flac", 660,
                                       0.5));
    } else if (extra == "22k") {
        // One second of 22.05 kHz audio, the source rate that cannot have 192 kbps.
        QVERIFY(HostileFixtures::makeTone(root() + "/in/c.flac", 1, 22050, 2, "flac"));
    } else if (extra == "stored") {
        QVERIFY(QDir(root()).mkpath("config/Velmora"));
        // The window's settings file with a stored choice of 192 kbps, which the run reads when no
        // --bitrate is given.
        QVERIFY(HostileFixtures::writeBytes(root() + "/config/Velmora/Velmora.ini",
                                            "[Tessarine]\nkbps=192 kbps\n"));
    }
    // Taken after the extras, so files they add under in/ count as sources and not as results.
    const QStringList sourcesBefore = filesUnder(root() + "/in");
    QHash<QString, QByteArray> bytesBefore;
    for (const QString& file : sourcesBefore) {
        bytesBefore.insert("/in/" + file, FlacFixtures::bytesOf(root() + "/in/" + file));
    }
    // Only the "result" extra puts a file in out/ before the run.
    for (const QString& file : filesUnder(root() + "/out")) {
        bytesBefore.insert("/out/" + file, FlacFixtures::bytesOf(root() + "/out/" + file));
    }

    // ROOT is replaced, then the line is split on single spaces, so no row can pass an argument
    // that holds a space.
    const ProgramRun r = PrivateRun::run(root(), arguments.replace("ROOT", root()).split(' '));
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.both()));

    // Escaped, because the folder's path can hold characters such as "." that mean something in a
    // pattern.
    const QString rootPattern = QRegularExpression::escape(root());
    // Patterns and lines are paired in order and must be equal in number; each pattern is
    // anchored, so it must match the whole line. SkipEmptyParts drops the empty piece after the
    // last newline, so an empty stream equals an empty list.
    const auto compareLines = [&](const QString& text, const QStringList& patterns) {
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        if (lines.size() != patterns.size()) {
            return false;
        }
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QString(patterns.at(i)).replace("ROOT", rootPattern)));
            if (!pattern.match(lines.at(i)).hasMatch()) {
                return false;
            }
        }
        return true;
    };
    QVERIFY2(compareLines(r.out, out), qPrintable(r.both()));
    QVERIFY2(compareLines(r.err, err), qPrintable(r.both()));

    // What the run left outside in/ and config/: results and any stray file, e.g. in temp/ or
    // beside the root.
    QStringList left = filesUnder(root());
    left.removeIf(
        [](const QString& file) { return file.startsWith("in/") || file.startsWith("config/"); });
    QStringList inMade = filesUnder(root() + "/in");
    // New files under in/ are results beside their sources: in the beside row, in/a.mp3 is left
    // after removing the sources, and then appears in left.
    for (const QString& file : sourcesBefore) {
        inMade.removeOne(file);
    }
    for (const QString& file : inMade) {
        left << "in/" + file;
    }
    left.sort();
    made.sort();
    QCOMPARE(left, made);
    // No work file may stay behind in the temp folder, in any row.
    QCOMPARE(entriesOf(root() + "/temp"), QStringList{});
    // Every source keeps its bytes; after a slip, so does a file in out/.
    for (auto it = bytesBefore.cbegin(); it != bytesBefore.cend(); ++it) {
        // A file in out/ is compared only after a slip, since a real run may replace it with a
        // result.
        if (it.key().startsWith("/in/") || exitCode == 2) {
            QVERIFY2(FlacFixtures::bytesOf(root() + it.key()) == it.value(), qPrintable(it.key()));
        }
    }
}

// Names with control characters: the printed lines carry none of them (no
// byte that moves the cursor or retitles the terminal), the report holds each
// name as the file system does, and the results take the same names.
void TestConvertCommand::reportHoldsTrueNames() {
    // A folder with ESC and BEL in its name, holding a file whose name has a newline and a tab.
    const QString folder = root() + "/in/Album\033]0;TITLE\a";
    const QString source = folder + "/new\nline\tand tab.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 660, 0.5));
    const QString report = root() + "/report.jsonl";
    const ProgramRun r =
        PrivateRun::run(root(), {"--convert", "--jobs", "1", "--output", root() + "/out",
                                 "--report", report, root() + "/in"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
    // Nothing printed may be a control character other than the line ends; a tab counts as one and
    // fails too.
    for (const QChar c : r.out + r.err) {
        QVERIFY2(c.unicode() >= 0x20 || c == '\n', qPrintable(r.both()));
    }
    // The names as printed: each control character shown as a backslash escape.
    QVERIFY2(r.out.contains("/in/Album\\033]0;TITLE\\a/new\\nline\\tand tab.flac -> " + root() +
                            "/out/new\\nline\\tand tab.mp3"),
             qPrintable(r.both()));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList inputs;
    QStringList outputs;
    // The report holds one JSON object per line; empty pieces, such as the one after the last
    // newline, are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            inputs << object.value("input").toString();
            outputs << object.value("output").toString();
        }
    }
    QVERIFY(inputs.contains(source));
    // The report keeps the real newline and tab in the result's name, unlike the printed line.
    QVERIFY(outputs.contains(root() + "/out/new\nline\tand tab.mp3"));
    // No bitrate given and none stored, so the result is at 128 kbps.
    QCOMPARE(probedKbps(root() + "/out/new\nline\tand tab.mp3"), 128);
}

// A dry run writes nothing at all: no private folder for its work (TEMP
// unset, so the program would make one in TMPDIR), no output folder, no
// folder of a result (--keep-tree asks for new ones). The last row, a real
// run, shows that the check sees such folders.
void TestConvertCommand::dryRunWritesNothing_data() {
    // Each row runs the program once on in/, which also holds in/sub/deeper/c.flac.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("madeInOut"); // entries under out/, files and folders
    QTest::addColumn<bool>("privateFolderMade");
    QTest::newRow("dry run") << "--convert --dry-run --output ROOT/out ROOT/in" << 0
                             << QStringList{} << false;
    QTest::newRow("dry run, keep tree into new folders")
        << "--convert --dry-run --keep-tree --output ROOT/out ROOT/in" << 0 << QStringList{}
        << false;
    QTest::newRow("dry run, a missing output folder")
        << "--convert --dry-run --keep-tree --output ROOT/out/new ROOT/in" << 0 << QStringList{}
        << false;
    QTest::newRow("dry run, skipping and verifying existing results")
        << "--convert --dry-run --skip-existing --verify-existing --keep-tree --output ROOT/out "
           "ROOT/in"
        << 0 << QStringList{} << false;
    // --keep-tree puts results under the input folder's own name, in/, with each subfolder made as
    // needed.
    QTest::newRow("the real run, for comparison")
        << "--convert --keep-tree --output ROOT/out ROOT/in" << 0
        << QStringList{"in",     "in/a.mp3",      "in/b.mp3",
                       "in/sub", "in/sub/deeper", "in/sub/deeper/c.mp3"}
        << true;
}

void TestConvertCommand::dryRunWritesNothing() {
    QFETCH(QString, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, madeInOut);
    QFETCH(bool, privateFolderMade);
    // A nested source, so --keep-tree would need folders that do not exist yet.
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/sub/deeper/c.flac", 660, 0.5));
    QVERIFY(QDir(root()).mkpath("tmp"));
    const QStringList inBefore = everythingUnder(root() + "/in");
    PrivateRun::Options options;
    // TEMP empty and TMPDIR set to root/tmp, so any private folder the program makes lands where
    // the test can see it.
    options.changes.insert("TEMP", "");
    options.changes.insert("TMPDIR", root() + "/tmp");
    const ProgramRun r =
        PrivateRun::run(root(), arguments.replace("ROOT", root()).split(' '), options);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.both()));
    QCOMPARE(everythingUnder(root() + "/out"), madeInOut);
    // The sources' tree, folders included, is as it was: nothing was added beside the sources.
    QCOMPARE(everythingUnder(root() + "/in"), inBefore);
    QCOMPARE(everythingUnder(root() + "/temp"), QStringList{});
    // The private folder of the program's work: tessarine-<uid>.
    const QStringList tmp = everythingUnder(root() + "/tmp");
    // everythingUnder recurses, so a count of exactly one also shows that the private folder is
    // empty when the run ends.
    QCOMPARE(tmp.size(), privateFolderMade ? 1 : 0);
    if (privateFolderMade) {
        QVERIFY2(tmp.first().startsWith("tessarine-"), qPrintable(tmp.join(' ')));
    }
}

// --report: one JSON line per file, read back; the bitrate it states is the
// one ffprobe reads from the result.
void TestConvertCommand::reportLinesParsedBack() {
    // A text file with a .flac name, so the report holds one file that is not converted.
    QVERIFY(HostileFixtures::writeBytes(root() + "/in/notes.flac",
                                        QByteArray("Liner notes, not audio.\n").repeated(50)));
    const QString report = root() + "/report.jsonl";
    const ProgramRun r =
        PrivateRun::run(root(), {"--convert", "--jobs", "2", "--bitrate", "96", "--output",
                                 root() + "/out", "--report", report, root() + "/in"});
    QVERIFY2(r.exitCode == 1, qPrintable(r.both()));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Three lines, each ended by a newline, split into four pieces, the last of them empty.
    QCOMPARE(lines.size(), 4); // three lines, each ended
    QVERIFY(lines.last().isEmpty());
    QMap<QString, QJsonObject> byInput;
    for (int i = 0; i < 3; ++i) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, lines.at(i).constData());
        QVERIFY(document.isObject());
        const QJsonObject object = document.object();
        // QJsonObject::keys comes sorted, so this checks that the six fields, and only they, are
        // present.
        QCOMPARE(object.keys(),
                 (QStringList{"bitrate", "input", "output", "reason", "seconds", "state"}));
        // Keyed by file name alone; the QMap sorts the keys for the check that follows.
        byInput.insert(QFileInfo(object.value("input").toString()).fileName(), object);
    }
    QCOMPARE(byInput.keys(), (QStringList{"a.flac", "b.flac", "notes.flac"}));
    for (const char* name : {"a", "b"}) {
        const QJsonObject object = byInput.value(QString(name) + ".flac");
        const QString output = root() + "/out/" + name + ".mp3";
        QCOMPARE(object.value("input").toString(), root() + "/in/" + name + ".flac");
        QCOMPARE(object.value("output").toString(), output);
        QCOMPARE(object.value("state").toString(), QString("converted"));
        QCOMPARE(object.value("reason").toString(), QString());
        QCOMPARE(object.value("bitrate").toInt(), 96);
        QCOMPARE(probedKbps(output), 96);
        QVERIFY(object.value("seconds").toDouble() > 0);
    }
    const QJsonObject notes = byInput.value("notes.flac");
    QCOMPARE(notes.value("state").toString(), QString("not-converted"));
    QCOMPARE(notes.value("reason").toString(),
             QString("not a FLAC file (it holds no audio ffmpeg can read)"));
    // A file that was not converted has a null bitrate, not 0.
    QVERIFY(notes.value("bitrate").isNull());
    QVERIFY(!QFileInfo::exists(root() + "/out/notes.mp3"));
    // The report is the only file beside the results, no temporary one.
    QCOMPARE(entriesOf(root()),
             (QStringList{"config", "home", "in", "out", "report.jsonl", "temp"}));
}

// `tessarine --convert ... | head -1`: the reader goes after the first line;
// the run goes on, converts every file and cleans up as usual.
void TestConvertCommand::closedPipeConvertsEverything() {
    QStringList names{"a", "b"};
    // Six files in all, so the reader is gone long before the run ends.
    for (const char* name : {"c", "d", "e", "f"}) {
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/" + name + ".flac", 660, 0.5));
        names << name;
    }
    QProcess program;
    QProcess head;
    PrivateRun::prepare(program, root());
    // The program's standard output goes into head's standard input.
    program.setStandardOutputProcess(&head);
    program.start(Program,
                  {"--convert", "--jobs", "1", "--output", root() + "/out", root() + "/in"});
    // head -n 1 exits after the first line and closes the pipe; every later line the program
    // writes meets a pipe with no reader.
    head.start(QStandardPaths::findExecutable("head"), {"-n", "1"});
    QVERIFY(head.waitForStarted());
    QVERIFY(program.waitForFinished(-1));
    QVERIFY(head.waitForFinished(-1));
    const QString first = QString::fromUtf8(head.readAllStandardOutput());
    // Exactly one line came through, and it is the first file's.
    QVERIFY2(first.startsWith("1/6 converted: ") && first.count('\n') == 1, qPrintable(first));
    // Not ended by SIGPIPE: the run's own exit status.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Nothing on standard error: the closed pipe is not reported as a problem.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QStringList results;
    for (const QString& name : names) {
        results << name + ".mp3";
        // The default 128 kbps, which shows each result is a finished conversion.
        QCOMPARE(probedKbps(root() + "/out/" + name + ".mp3"), 128);
    }
    // Every result, no hidden temporary result, no work folder.
    QCOMPARE(filesUnder(root() + "/out"), results);
    QCOMPARE(entriesOf(root() + "/temp"), QStringList{});
}

// Started with a soft limit of 64 open files under a hard one of 4096 (as a
// session may hand them down), the run raises its soft limit to the hard one
// before its first file: the kernel's account of the running program says so
// once the first file is done, and every file is converted.
void TestConvertCommand::openFileLimitRaised() {
    // Eight three-second files at two jobs, so the run is still going when its limits are read.
    for (int i = 0; i < 8; ++i) {
        QVERIFY(FlacFixtures::makeFlac(root() + QString("/many/%1.flac").arg(i), 440 + 20 * i, 3));
    }
    QProcess program;
    PrivateRun::prepare(program, root());
    // Soft limit 64, hard limit 4096 for the started process.
    PrivateRun::limitOpenFiles(program, 64, 4096);
    program.start(Program,
                  {"--convert", "--jobs", "2", "--output", root() + "/out", root() + "/many"});
    QVERIFY(program.waitForStarted());
    // Waits for the first line of output, i.e. until the first file is done, with up to two
    // minutes allowed.
    QVERIFY(program.waitForReadyRead(120000));
    // The kernel's table of the running process's limits, read while it still runs.
    QFile limits(QString("/proc/%1/limits").arg(program.processId()));
    QVERIFY(limits.open(QIODevice::ReadOnly));
    const QString table = QString::fromLatin1(limits.readAll());
    // The first number is the soft limit and the second the hard one: both must now be 4096.
    const QRegularExpression openFiles("^Max open files +(\\d+) +(\\d+) ",
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch limit = openFiles.match(table);
    QVERIFY2(limit.hasMatch(), qPrintable(table));
    QCOMPARE(limit.captured(1), QString("4096"));
    QCOMPARE(limit.captured(2), QString("4096"));
    QVERIFY(program.waitForFinished(-1));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(out + program.readAllStandardError()));
    QVERIFY2(out.contains("Done. 8 of 8 files converted"), qPrintable(out));
    QCOMPARE(filesUnder(root() + "/out").size(), 8);
}

// A 22.05 kHz mono source asked at 192 kbps, a rate that audio cannot have:
// the first run writes 160 kbps and says so; a second --skip-existing run
// finds that result as good as a new one could be and exits 0. A result at
// some other rate is still redone.
void TestConvertCommand::settlesOnSecondRun() {
    const QString source = root() + "/lib/low.flac";
    const QString result = root() + "/out/low.mp3";
    // One second of mono audio at 22.05 kHz.
    QVERIFY(HostileFixtures::makeTone(source, 1.0, 22050, 1, "flac"));
    const QStringList arguments{"--convert", "--skip-existing", "--bitrate", "192",
                                "--output",  root() + "/out",   source};
    const auto runOnce = [&](const QStringList& args, QString& out) {
        const ProgramRun r = PrivateRun::run(root(), args);
        out = r.out + r.err;
        return r.exitCode;
    };
    QString out;
    // Exit status 1: the file was converted, but not at the rate asked.
    QCOMPARE(runOnce(arguments, out), 1);
    QVERIFY2(out.startsWith("1/1 converted, not as asked: " + source + " -> " + result +
                            " (converted at 160 kbps: 192 kbps does not exist for 22.05 kHz "
                            "audio)\n"),
             qPrintable(out));
    QCOMPARE(probedKbps(result), 160);
    // Kept, to show that the second run does not rewrite the file.
    const QByteArray first = FlacFixtures::bytesOf(result);

    // The same command again: the 160 kbps result counts as up to date, and the status is 0.
    QCOMPARE(runOnce(arguments, out), 0);
    QVERIFY2(out.startsWith("1/1 up to date: " + source + " -> " + result), qPrintable(out));
    QVERIFY2(out.contains("Done. 1 of 1 files converted (1 up to date already)."), qPrintable(out));
    QCOMPARE(FlacFixtures::bytesOf(result), first);

    // A result at 96 kbps from an earlier run asked for 96 is not what 192 gives.
    QStringList at96 = arguments;
    // Index 3 holds "192" only before --skip-existing is removed; after the removal, "192" moves
    // to index 2 and index 3 becomes "--output".
    at96[3] = "96";
    at96.removeOne("--skip-existing");
    // 96 kbps exists for this source, so the run converts as asked and exits 0.
    QCOMPARE(runOnce(at96, out), 0);
    QCOMPARE(probedKbps(result), 96);
    // With --skip-existing and 192 again, the 96 kbps result is not accepted and is made again at
    // 160.
    QCOMPARE(runOnce(arguments, out), 1);
    QVERIFY2(out.startsWith("1/1 converted, not as asked: "), qPrintable(out));
    QCOMPARE(probedKbps(result), 160);
}

// A result with random bytes written in its middle keeps its headers: with
// --skip-existing it is up to date; with --verify-existing it is decoded whole,
// found damaged and converted again, into a result ffmpeg decodes cleanly.
void TestConvertCommand::verifyExistingDecodesResultsWhole() {
    // Three seconds, so the result is long enough for the damage below.
    QVERIFY(FlacFixtures::makeFlac(root() + "/lib/long.flac", 440, 3.0));
    const QString source = root() + "/lib/long.flac";
    const QString result = root() + "/out/long.mp3";
    const auto runOnce = [&](const QStringList& extra, QString& out) {
        const ProgramRun r =
            PrivateRun::run(root(), QStringList{"--convert", "--jobs", "1", "--bitrate", "128",
                                                "--output", root() + "/out"} +
                                        extra + QStringList{source});
        out = r.out + r.err;
        return r.exitCode;
    };
    // The test counts any text that ffmpeg prints at error level while decoding the whole file as
    // damage.
    const auto decodeErrors = [&] {
        return runTool("ffmpeg", {"-v", "error", "-i", "file:" + result, "-f", "null", "-"})
            .output.trimmed();
    };
    QString out;
    QCOMPARE(runOnce({}, out), 0);
    QCOMPARE(decodeErrors(), QString());

    QFile file(result);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // More than 20000 bytes keeps the 8000 damaged bytes inside the file: at 20000 they would run
    // from 6000 to 14000, clear of both ends.
    QVERIFY(size > 20000);
    // A fixed seed, so the same bytes are written on every run.
    QRandomGenerator noise(20221);
    QByteArray bytes(8000, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(noise.bounded(256));
    }
    QVERIFY(file.seek(size / 2 - 4000));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    const QByteArray damaged = FlacFixtures::bytesOf(result);
    // Confirms the damage shows in a decode, so the runs below have something to find.
    QVERIFY2(!decodeErrors().isEmpty(), "the damage does not show in a decode");

    // --skip-existing alone looks only at what the headers say, and leaves the damaged bytes as
    // they are.
    QCOMPARE(runOnce({"--skip-existing"}, out), 0);
    QVERIFY2(out.startsWith("1/1 up to date: " + source + " -> " + result), qPrintable(out));
    QCOMPARE(FlacFixtures::bytesOf(result), damaged);

    // --verify-existing decodes the result, finds the errors and converts the file again.
    QCOMPARE(runOnce({"--skip-existing", "--verify-existing"}, out), 0);
    QVERIFY2(out.startsWith("1/1 converted: " + source + " -> " + result), qPrintable(out));
    QCOMPARE(decodeErrors(), QString());
    // Once whole, the result is up to date for the verifying run too.
    QCOMPARE(runOnce({"--skip-existing", "--verify-existing"}, out), 0);
    QVERIFY2(out.startsWith("1/1 up to date: " + source + " -> " + result), qPrintable(out));
}

// --vbr N at both ends of LAME's scale: the result is a variable-bitrate MP3
// (mutagen reads its mode from the Xing header), lasts as long as its source,
// and the average rate the file line states is the one ffprobe reads. A second
// --skip-existing run finds it up to date.
void TestConvertCommand::variableBitrate_data() {
    QTest::addColumn<int>("quality");
    // Bounds on the average rate stated by the run, in kbps.
    QTest::addColumn<int>("lowest");  // kbps the average must reach
    QTest::addColumn<int>("highest"); // and not pass
    QTest::newRow("V0") << 0 << 100 << 320;
    QTest::newRow("V9") << 9 << 8 << 80;
}

void TestConvertCommand::variableBitrate() {
    QFETCH(int, quality);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    const QString source = root() + "/in/a.flac";
    const QString result = root() + "/out/a.mp3";
    const QStringList arguments{"--convert", "--skip-existing", "--vbr", QString::number(quality),
                                "--output",  root() + "/out",   source};
    const ProgramRun r = PrivateRun::run(root(), arguments);
    const QString& out = r.out;
    QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
    // The first arg call fills %1 and %2 with the escaped paths, the second fills %3 with the
    // quality; the average in kbps is captured.
    const QRegularExpression line(QRegularExpression::anchoredPattern(
        QString("1/1 converted: %1 -> %2 \\(V%3, (\\d+) kbps "
                "on average\\)")
            .arg(QRegularExpression::escape(source), QRegularExpression::escape(result))
            .arg(quality)));
    // Only the first line of output must match.
    const QRegularExpressionMatch match = line.match(out.section('\n', 0, 0));
    QVERIFY2(match.hasMatch(), qPrintable(out));
    const int stated = match.captured(1).toInt();

    // Prints the mode and the length, e.g. "BitrateMode.VBR 0.5".
    const auto mutagen = runTool(
        "/usr/bin/python3", {"-c",
                             "import sys; from mutagen.mp3 import MP3; i = MP3(sys.argv[1]).info; "
                             "print(i.bitrate_mode, round(i.length, 2))",
                             result});
    if (mutagen.output.contains("No module named")) {
        QSKIP("python3-mutagen is not installed (scripts/install-deps installs it)");
    }
    QCOMPARE(mutagen.output.section(' ', 0, 0), QString("BitrateMode.VBR"));
    const double seconds = mutagen.output.section(' ', 1).trimmed().toDouble();
    // The source lasts 0.5 s; the bounds leave room for the padding of MP3 frames.
    QVERIFY2(seconds > 0.45 && seconds < 0.6, qPrintable(mutagen.output)); // the source: 0.5 s
    const int probed = probedKbps(result);
    // Allowed gap: at least 2 kbps, or about 4% of ffprobe's rate, e.g. 4 kbps when ffprobe reads
    // 100.
    QVERIFY2(std::abs(stated - probed) <= std::max(2, probed / 25),
             qPrintable(QString("stated %1 kbps, ffprobe %2 kbps").arg(stated).arg(probed)));
    QVERIFY2(stated >= lowest && stated <= highest, qPrintable(QString::number(stated)));

    // The same arguments, so --skip-existing must find the VBR result up to date.
    const ProgramRun again = PrivateRun::run(root(), arguments);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.startsWith("1/1 up to date: "), qPrintable(again.both()));
}

// A TEMP on a noexec mount: the embedded ffmpeg could not run from there, so
// the system's ffmpeg converts, said once before the files; nothing is left.
void TestConvertCommand::noexecTempUsesTheSystemsFfmpeg() {
    const QString temp = root() + "/noexec";
    QVERIFY(QDir().mkpath(temp));
    // A noexec tmpfs; mount fails without the rights, and the test is skipped.
    if (QProcess::execute("mount",
                          {"-t", "tmpfs", "-o", "size=64m,mode=0700,noexec", "tmpfs", temp}) != 0) {
        QSKIP("a noexec tmpfs cannot be mounted here (needs root and mount)");
    }
    // Set at once, so cleanup unmounts even if a check below fails.
    mounted_ = temp;
    PrivateRun::Options options;
    options.changes.insert("TEMP", temp);
    const ProgramRun r = PrivateRun::run(
        root(), {"--convert", "--jobs", "1", "--output", root() + "/out", root() + "/in"}, options);
    QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
    // The exact whole standard error: said once, with the path of the system's ffmpeg.
    QCOMPARE(r.err, "tessarine: programs cannot run from the tool folder " + temp +
                        " (its file system is mounted noexec); using the system's ffmpeg, " +
                        QStandardPaths::findExecutable("ffmpeg") + "\n");
    QVERIFY2(r.out.contains("Done. 2 of 2 files converted."), qPrintable(r.out));
    for (const char* name : {"a", "b"}) {
        QCOMPARE(probedKbps(root() + "/out/" + name + ".mp3"), 128);
    }
    // Nothing is left in the noexec tool folder.
    QCOMPARE(entriesOf(temp), QStringList{});
}

// Two sources whose results meet at one name on a FAT card: with --names fat
// both are converted, the later one (in the order named) under a numbered
// name, and its outcome says so on its line and in the report.
void TestConvertCommand::fatNamesSaidWithTheOutcome_data() {
    QTest::addColumn<bool>("fat");
    QTest::addColumn<bool>("secondIsText"); // in/hey_.flac holds text, not audio
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("results");  // under out/, sorted
    QTest::addColumn<QString>("secondReason"); // the report's reason of in/hey_.flac
    // On a FAT card "?" cannot stand in a name and case does not count, so Hey?.flac and hey_.flac
    // both become Hey_.mp3; the later one takes "hey_ (2).mp3".
    QTest::newRow("fat names") << true << false << 0 << QStringList{"Hey_.mp3", "hey_ (2).mp3"}
                               << "named 'hey_ (2).mp3': 'Hey_.mp3' is the result of "
                                  "ROOT/in/Hey?.flac";
    // The second file is not converted, so only Hey_.mp3 is made, yet the name it was given is
    // still said after its own reason.
    QTest::newRow("fat names, said after the file's own reason")
        << true << true << 1 << QStringList{"Hey_.mp3"}
        << "not a FLAC file (it holds no audio ffmpeg can read); named 'hey_ (2).mp3': "
           "'Hey_.mp3' is the result of ROOT/in/Hey?.flac";
    QTest::newRow("names as they are")
        << false << false << 0 << QStringList{"Hey?.mp3", "hey_.mp3"} << "";
}

void TestConvertCommand::fatNamesSaidWithTheOutcome() {
    QFETCH(bool, fat);
    QFETCH(bool, secondIsText);
    QFETCH(int, exitCode);
    QFETCH(QStringList, results);
    QFETCH(QString, secondReason);
    // The reason holds the first file's path, which is known only when the test runs.
    secondReason.replace("ROOT", root());
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/Hey?.flac", 440, 0.5));
    if (secondIsText) {
        QVERIFY(HostileFixtures::writeBytes(root() + "/in/hey_.flac",
                                            QByteArray("Liner notes, not audio.\n").repeated(50)));
    } else {
        QVERIFY(FlacFixtures::makeFlac(root() + "/in/hey_.flac", 550, 0.5));
    }
    const QString report = root() + "/report.jsonl";
    QStringList arguments{"--convert",     "--jobs",   "1",   "--output",
                          root() + "/out", "--report", report};
    if (fat) {
        arguments << "--names"
                  << "fat";
    }
    // In this order, so that hey_.flac is the later of the two and takes the numbered name.
    arguments << root() + "/in/Hey?.flac" << root() + "/in/hey_.flac";
    const ProgramRun r = PrivateRun::run(root(), arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.both()));
    QCOMPARE(filesUnder(root() + "/out"), results);
    for (const QString& result : results) {
        QCOMPARE(probedKbps(root() + "/out/" + result), 128);
    }
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> reasons;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            reasons.insert(object.value("input").toString(), object.value("reason").toString());
        }
    }
    // The default "none" tells a missing report line apart from an empty reason.
    QCOMPARE(reasons.value(root() + "/in/Hey?.flac", "none"), QString());
    QCOMPARE(reasons.value(root() + "/in/hey_.flac", "none"), secondReason);
    if (!secondReason.isEmpty()) {
        // The reason is also printed on the file's line, in parentheses.
        QVERIFY2(r.both().contains("(" + secondReason + ")"), qPrintable(r.both()));
    }
}

// Another run holds the lock of the output tree (this test, through the
// program's own lock), or something else than a lock file stands at its name:
// what a run with --mirror, a plain run and a dry run into that tree do. Each
// row: who holds it, the run, its exit status, its standard error (a pattern,
// whole; PID is this test's process, ROOT its folder) and every entry under
// out/ after the run.
void TestConvertCommand::oneRunPerOutputTree_data() {
    QTest::addColumn<QString>("holder"); // exclusive, shared, none, link, folder, foreign
    QTest::addColumn<QString>("run");    // mirror, plain, dry, dry mirror
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("entries");
    // PID and ROOT are filled in by the test; the start time is matched in any form it takes.
    const QString keeping = "tessarine: another run \\(process PID, started "
                            "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\) is keeping ROOT/out in step; "
                            "this run ends without converting anything\n";
    const QString converting = "tessarine: another run is converting into ROOT/out; this run "
                               "ends without converting anything\n";
    const QString unfit = "tessarine: ROOT/out/.tessarine-lock is not a regular file of this "
                          "user; this run ends without converting anything\n";
    // Where the run must leave things: only the lock file, or the lock file with the results.
    const QStringList lockOnly{".tessarine-lock"};
    const QStringList plainResults{".tessarine-lock", "a.mp3", "b.mp3"};
    const QStringList mirrorResults{".tessarine-lock", "in", "in/a.mp3", "in/b.mp3"};
    QTest::newRow("kept in step, a plain run") << "exclusive"
                                               << "plain" << 1 << keeping << lockOnly;
    QTest::newRow("kept in step, a mirror run") << "exclusive"
                                                << "mirror" << 1 << keeping << lockOnly;
    QTest::newRow("kept in step, a dry run") << "exclusive"
                                             << "dry" << 1 << keeping << lockOnly;
    QTest::newRow("converted into, a mirror run") << "shared"
                                                  << "mirror" << 1 << converting << lockOnly;
    // The words a killed run left in the file are not taken for the holder's.
    QTest::newRow("converted into after a killed run, a mirror run")
        << "shared, stale words"
        << "mirror" << 1 << converting << lockOnly;
    QTest::newRow("converted into, a plain run shares it") << "shared"
                                                           << "plain" << 0 << "" << plainResults;
    QTest::newRow("no lock file: a plain run makes none")
        << "none"
        << "plain" << 0 << "" << QStringList{"a.mp3", "b.mp3"};
    QTest::newRow("no lock file: a mirror run makes it") << "none"
                                                         << "mirror" << 0 << "" << mirrorResults;
    QTest::newRow("no lock file: a dry mirror run makes none")
        << "none"
        << "dry mirror" << 0 << "" << QStringList{};
    QTest::newRow("a link at its name, a mirror run") << "link"
                                                      << "mirror" << 1 << unfit << lockOnly;
    QTest::newRow("a link at its name, a plain run") << "link"
                                                     << "plain" << 1 << unfit << lockOnly;
    QTest::newRow("a folder at its name") << "folder"
                                          << "mirror" << 1 << unfit << lockOnly;
    QTest::newRow("another user's file at its name") << "foreign"
                                                     << "mirror" << 1 << unfit << lockOnly;
}

void TestConvertCommand::oneRunPerOutputTree() {
    QFETCH(QString, holder);
    QFETCH(QString, run);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QStringList, entries);
    const QString out = root() + "/out";
    const QString lockFile = out + "/.tessarine-lock";
    // Holds the test's own lock until this function returns, i.e. for the whole run.
    std::unique_ptr<TreeLock> held;
    if (holder == "exclusive") {
        held = std::make_unique<TreeLock>(out, TreeLock::Mode::Exclusive);
    } else if (holder.startsWith("shared")) {
        // The lock file is written first, so it exists when the test takes its lock in
        // SharedIfPresent mode.
        QVERIFY(HostileFixtures::writeBytes(
            lockFile, holder.endsWith("stale words") ? "4242 2026-12-13 02:00\n" : ""));
        held = std::make_unique<TreeLock>(out, TreeLock::Mode::SharedIfPresent);
    } else if (holder == "link") {
        // Never followed: the file it names is not made.
        QVERIFY(QFile::link(root() + "/elsewhere", lockFile));
    } else if (holder == "folder") {
        QVERIFY(QDir().mkpath(lockFile));
    } else if (holder == "foreign") {
        if (::geteuid() != 0) {
            QSKIP("giving a file to another user needs root");
        }
        QVERIFY(HostileFixtures::writeBytes(lockFile, QByteArray()));
        // Gives the empty file to another user's id, so it belongs to another user.
        QCOMPARE(::chown(QFile::encodeName(lockFile).constData(), 65534, 65534), 0);
    }
    if (held) {
        // Makes sure the test really holds its lock, so an expected refusal cannot come from
        // something else.
        QCOMPARE(held->state(), TreeLock::State::Held);
    }
    QStringList arguments{"--convert", "--output", out};
    if (run.endsWith("mirror")) {
        arguments << "--mirror";
    }
    if (run.startsWith("dry")) {
        arguments << "--dry-run";
    }
    arguments << root() + "/in";
    const ProgramRun r = PrivateRun::run(root(), arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.both()));
    // The test's own process id, since this process holds the lock.
    const QString pattern = QString(err)
                                .replace("PID", QString::number(QCoreApplication::applicationPid()))
                                .replace("ROOT", QRegularExpression::escape(root()));
    QVERIFY2(
        QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(r.err).hasMatch(),
        qPrintable(r.both()));
    // A refused run prints nothing on standard output.
    if (exitCode == 1) {
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    }
    QCOMPARE(everythingUnder(out), entries);
    for (const QString& entry : entries) {
        if (entry.endsWith(".mp3")) {
            QCOMPARE(probedKbps(out + "/" + entry), 128);
        }
    }
    // Nothing may be made through the link.
    QVERIFY(!QFileInfo::exists(root() + "/elsewhere"));
    if (holder == "none" && run == "mirror") {
        // The lock goes with the run, and who held it with it.
        QCOMPARE(QFileInfo(lockFile).size(), 0);
    }
}

// A run that keeps the tree in step, killed (SIGKILL) while it converts,
// leaves its lock file behind with its words in it; the kernel took the lock
// with the process, so the next runs go ahead.
void TestConvertCommand::killedRunHoldsNothingUp() {
    for (int i = 0; i < 6; ++i) {
        // Six 60-second files, so the mirror run is still converting when it is stopped and
        // killed.
        QVERIFY(FlacFixtures::makeFlac(root() + QString("/big/%1.flac").arg(i), 300 + 40 * i, 60));
    }
    const QString out = root() + "/out";
    const QString lockFile = out + "/.tessarine-lock";
    QProcess mirror;
    PrivateRun::prepare(mirror, root());
    mirror.start(Program,
                 {"--convert", "--mirror", "--jobs", "1", "--output", out, root() + "/big"});
    QVERIFY(mirror.waitForStarted());
    const QString pid = QString::number(mirror.processId());
    // Begun: it holds the lock and has said who it is.
    QByteArray words;
    // Polls every 20 ms, for up to 30 s, until the lock file starts with the run's process id and
    // a space.
    for (int waited = 0; waited < 30000 && !words.startsWith(pid.toLatin1() + ' '); waited += 20) {
        QTest::qWait(20);
        QFile file(lockFile);
        words = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QVERIFY2(words.startsWith(pid.toLatin1() + ' '), words.constData());
    // Held still while a second run tries.
    QCOMPARE(::kill(pid_t(mirror.processId()), SIGSTOP), 0);
    const ProgramRun blocked =
        PrivateRun::run(root(), {"--convert", "--output", out, root() + "/in"});
    QCOMPARE(blocked.exitCode, 1);
    QVERIFY2(blocked.err.startsWith("tessarine: another run (process " + pid + ", started "),
             qPrintable(blocked.both()));
    // QProcess::kill sends SIGKILL; the stopped process dies without any cleanup of its own.
    mirror.kill();
    QVERIFY(mirror.waitForFinished(30000));
    // Killed by a signal, not exited.
    QCOMPARE(mirror.exitStatus(), QProcess::CrashExit);
    QFile stale(lockFile);
    QVERIFY(stale.open(QIODevice::ReadOnly));
    // The file keeps the killed run's words, yet the lock went with the process.
    QVERIFY2(stale.readAll().startsWith(pid.toLatin1() + ' '), "the killed run's words stay");
    // A plain run into the same tree goes ahead and converts.
    const ProgramRun plain =
        PrivateRun::run(root(), {"--convert", "--output", out, root() + "/in"});
    QVERIFY2(plain.exitCode == 0, qPrintable(plain.both()));
    QCOMPARE(probedKbps(out + "/a.mp3"), 128);
    QCOMPARE(probedKbps(out + "/b.mp3"), 128);
    // A mirror run now takes the lock; its results go under the input folder's name, out/in/.
    const ProgramRun again =
        PrivateRun::run(root(), {"--convert", "--mirror", "--output", out, root() + "/in"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.both()));
    QCOMPARE(probedKbps(out + "/in/a.mp3"), 128);
}

QTEST_GUILESS_MAIN(TestConvertCommand)
#include "test_convert_command.moc"

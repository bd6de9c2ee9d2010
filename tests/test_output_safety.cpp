// Where `tessarine --convert` writes its results when others share the place:
// another local user's links planted at the names a run uses.
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/OtherUser.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using FlacFixtures::runTool;

namespace {

const QString Planter = QStringLiteral(TESSARINE_BUILD_DIR "/tests/link_planter");
// The other local user of these tests, made for them.
const char* const PlanterUser = "tessarine-planter";

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The text of the TXXX:Tessarine frames of an MP3, as mutagen reads them.
QStringList markTexts(const QString& mp3) {
    return runTool("/usr/bin/python3",
                   {"-c",
                    "import sys, mutagen.id3\n"
                    "for f in mutagen.id3.ID3(sys.argv[1]).getall('TXXX:Tessarine'):\n"
                    "    print(*f.text, sep='\\n')",
                    mp3})
        .output.split('\n', Qt::SkipEmptyParts);
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestOutputSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void plantedLinks_data();
    void plantedLinks();
    void foldersOnTheWay_data();
    void foldersOnTheWay();
    void whatStandsThere_data();
    void whatStandsThere();
    void anotherUsersMarkedMp3_data();
    void anotherUsersMarkedMp3();
    void fifoOverAResult_data();
    void fifoOverAResult();
    void sourcesExchangedWithFifos();
    void windowBatchMeetsAFifo_data();
    void windowBatchMeetsAFifo();
    void windowBatchJudgesTheOutputFolder_data();
    void windowBatchJudgesTheOutputFolder();
    void manyJobsFewOpenFiles();
    void noHomeNeedsAPlace();

private:
    ProgramRun run(const QStringList& arguments, const QProcessEnvironment& extra = {},
                   int openFiles = 0);
    QString root() const { return dir_->path(); }
    // Starts the link planter with `arguments` as the other user, from a copy
    // it can reach, and waits for its "ready".
    void startPlanter(QProcess& planter, OtherUser::ReachableCopies& reachable,
                      const QStringList& arguments);

    QScopedPointer<QTemporaryDir> dir_;
    uid_t otherUid_ = 0;
    gid_t otherGid_ = 0;
};

void TestOutputSafety::initTestCase() {
    if (::geteuid() != 0) {
        QSKIP("a second local user is needed, and only root can create one here");
    }
    if (::getpwnam(PlanterUser) == nullptr) {
        const FlacFixtures::ToolRun made =
            runTool("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                QString::fromLatin1(PlanterUser)});
        QVERIFY2(made.exitCode == 0 || ::getpwnam(PlanterUser) != nullptr, qPrintable(made.output));
    }
    const struct passwd* other = ::getpwnam(PlanterUser);
    QVERIFY(other != nullptr);
    otherUid_ = other->pw_uid;
    otherGid_ = other->pw_gid;
    QVERIFY(otherUid_ != 0);
}

void TestOutputSafety::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    // The other user may look in, not write: as a home folder usually is.
    QVERIFY(setMode(root(), 0755));
    for (const char* folder : {"home", "config", "temp", "victim"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
    QVERIFY(setMode(root() + "/temp", 0700));
}

void TestOutputSafety::cleanup() {
    dir_.reset();
}

// Runs the program; `extra` adds to its environment (an empty value removes
// the variable), `openFiles` sets its limit of open files, soft and hard.
// A run that has not ended after two minutes is killed (exit code -2).
ProgramRun TestOutputSafety::run(const QStringList& arguments, const QProcessEnvironment& extra,
                                 int openFiles) {
    PrivateRun::Options options;
    options.changes = extra;
    options.openFiles = openFiles;
    options.timeoutMs = 120000;
    return PrivateRun::run(root(), arguments, options);
}

// Another user who can write in the folder where the results go links the
// result's name to a file of the person converting before the run, and swaps
// each temporary result for such a link the moment it appears (or exchanges
// the two names in a loop). A folder where that is possible is found unsafe
// before anything is made in it: each file is named with the folder, the
// linked file keeps every byte, and no link stands as a result. A report name
// the other user planted as a link is refused before any work.
void TestOutputSafety::plantedLinks_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("named"); // the folder named not safe, below the test's folder
    QTest::newRow("--output into a 0777 folder") << "output"
                                                 << "/out";
    QTest::newRow("--beside in a 0777 music folder") << "beside"
                                                     << "/music";
    QTest::newRow("--beside in a 0777 music folder, names exchanged in a loop") << "beside exchange"
                                                                                << "/music";
    QTest::newRow("--keep-tree into a 1777 folder, subfolder made by the other user")
        << "keep tree"
        << "/shared/Album";
    QTest::newRow("--report named by the other user's link in a 1777 folder") << "report"
                                                                              << "";
    QTest::newRow("--report in a 0777 folder") << "report 0777"
                                               << "/shared";
}

void TestOutputSafety::plantedLinks() {
    QFETCH(QString, layout);
    QFETCH(QString, named);
    const QString precious = root() + "/victim/precious.txt";
    const QByteArray preciousBytes("the person's own file, never to be written by the run\n");
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(preciousBytes) > 0);
    file.close();

    QString sources = root() + "/lib/Album";
    QString watched; // the folder the other user writes in
    QString makeFolder = "0";
    QString planted = "b.mp3";
    QStringList options;
    if (layout == "output") {
        watched = root() + "/out";
        QVERIFY(QDir().mkpath(watched) && setMode(watched, 0777));
        options = {"--output", watched};
    } else if (layout.startsWith("beside")) {
        sources = root() + "/music";
        watched = sources;
        options = {"--beside"};
        makeFolder = layout.endsWith("exchange") ? "exchange" : "0";
    } else if (layout == "keep tree") {
        QVERIFY(QDir().mkpath(root() + "/shared") && setMode(root() + "/shared", 01777));
        watched = root() + "/shared/Album";
        makeFolder = "1";
        options = {"--output", root() + "/shared", "--keep-tree"};
    } else {
        watched = root() + "/shared";
        QVERIFY(QDir().mkpath(watched) && setMode(watched, layout.endsWith("0777") ? 0777 : 01777));
        planted = "report.json";
        options = {"--output", root() + "/out", "--report", watched + "/report.json"};
    }
    for (const char* name : {"a", "b", "c"}) {
        QVERIFY(FlacFixtures::makeFlac(sources + "/" + name + ".flac", 440, 3));
    }
    if (layout.startsWith("beside")) {
        QVERIFY(setMode(sources, 0777));
    }

    QProcess planter;
    OtherUser::ReachableCopies reachable;
    startPlanter(planter, reachable, {watched, precious, makeFolder, planted});
    if (QTest::currentTestFailed()) {
        return;
    }

    const ProgramRun r =
        run(QStringList{"--convert", "--jobs", "1"} + options +
            QStringList{layout.startsWith("beside") ? sources : root() + "/lib/Album"});
    planter.kill();
    planter.waitForFinished(-1);
    const QString swaps = QString::fromUtf8(planter.readAllStandardOutput());
    qInfo().noquote() << layout << "run, exit status" << r.exitCode << "\n"
                      << r.out << r.err << "\nthe other user's swaps:\n"
                      << swaps;

    QCOMPARE(FlacFixtures::bytesOf(precious), preciousBytes);
    QCOMPARE(r.exitCode, 1);
    if (layout.startsWith("report")) {
        // Refused before any work: no result, no report, no temporary file.
        const QString why = named.isEmpty()
                                ? QString("it is a link \\(name the file itself\\)")
                                : "the folder " + QRegularExpression::escape(root() + named) +
                                      " is not safe: other users can replace what is "
                                      "written there";
        QVERIFY2(QRegularExpression("^tessarine: cannot write the report " +
                                    QRegularExpression::escape(watched + "/report.json") + ": " +
                                    why + "\n$")
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QVERIFY(QFileInfo(watched + "/report.json").isSymLink());
        QCOMPARE(FlacFixtures::entriesOf(watched), QStringList{"report.json"});
        QVERIFY(!QFileInfo::exists(root() + "/out"));
    } else {
        // Each file is named with the folder, once, before anything in it is
        // looked at (the link the other user planted at b.mp3 too); nothing
        // was made in it.
        for (const char* name : {"a", "b", "c"}) {
            const QString why = "the folder " + QRegularExpression::escape(root() + named) +
                                " is not safe: other users can replace what is written there";
            const QRegularExpression line(
                "^\\d/3 not converted: " +
                    QRegularExpression::escape(sources + "/" + name + ".flac") + " \\(" + why +
                    "\\)$",
                QRegularExpression::MultilineOption);
            QVERIFY2(line.match(r.out).hasMatch(), qPrintable(line.pattern() + "\n" + r.out));
            const QFileInfo result(watched + "/" + name + ".mp3");
            QVERIFY2(!result.isSymLink() || QString(name) == "b", qPrintable(result.filePath()));
            QVERIFY(!result.isFile() || result.isSymLink());
        }
        QVERIFY2(!r.out.contains("Made the output folder"), qPrintable(r.out));
        QVERIFY2(!swaps.contains(".tessarine-"), qPrintable(swaps));
    }
    QCOMPARE(
        QDir(root() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{});
}

// The folders a result passes through on its way: one that someone else could
// change is named, and nothing is written beyond it; a link there is taken only
// from whom the system itself would take it.
void TestOutputSafety::foldersOnTheWay_data() {
    QTest::addColumn<QString>("shared"); // how <root>/shared is made
    QTest::addColumn<bool>("safe");
    QTest::newRow("0777 folder above the output") << "0777" << false;
    QTest::newRow("group-writable folder of another group") << "0775 other group" << false;
    QTest::newRow("another user's folder above the output") << "0755 other user" << false;
    QTest::newRow("1777 folder above the output") << "1777" << true;
    QTest::newRow("another user's link in a 1777 folder") << "1777 other user's link" << false;
    QTest::newRow("own link in a 1777 folder") << "1777 own link" << true;
    QTest::newRow("another user's 1777 folder above the output") << "1777 other user" << false;
    // The result's own folder passes the same rule.
    QTest::newRow("the result's own folder 0777") << "own 0777" << false;
    QTest::newRow("the result's own folder, another user's 1777") << "own 1777 other user" << false;
    QTest::newRow("the result's own folder, another user's 0755") << "own 0755 other user" << false;
    QTest::newRow("the result's own folder 1777, root's") << "own 1777" << true;
}

void TestOutputSafety::foldersOnTheWay() {
    QFETCH(QString, shared);
    QFETCH(bool, safe);
    const QString folder = root() + "/shared";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    QString results = folder + "/out/CD";
    QString named = folder;
    if (shared.startsWith("own")) {
        // <root>/shared is private to this user; the result's folder is the one shared.
        QVERIFY(QDir().mkpath(results));
        const QByteArray own = QFile::encodeName(results);
        QVERIFY(setMode(results, shared.contains("1777")   ? 01777
                                 : shared.contains("0777") ? 0777
                                                           : 0755));
        if (shared.endsWith("other user")) {
            QVERIFY(::chown(own.constData(), otherUid_, otherGid_) == 0);
        }
        named = results;
    } else if (shared == "1777 other user") {
        QVERIFY(setMode(folder, 01777) && ::chown(native.constData(), otherUid_, otherGid_) == 0);
    } else if (shared.startsWith("1777")) {
        QVERIFY(setMode(folder, 01777));
    } else if (shared == "0777") {
        QVERIFY(setMode(folder, 0777));
    } else if (shared == "0775 other group") {
        QVERIFY(setMode(folder, 0775) && ::chown(native.constData(), 0, otherGid_) == 0);
    } else {
        QVERIFY(setMode(folder, 0755) && ::chown(native.constData(), otherUid_, otherGid_) == 0);
    }
    if (shared.endsWith("link")) {
        // The link leads to a folder of the person converting.
        QVERIFY(QDir().mkpath(root() + "/victim/dest"));
        QVERIFY(QFile::link(root() + "/victim/dest", folder + "/out"));
        const uid_t owner = shared.contains("other") ? otherUid_ : 0;
        QVERIFY(::lchown(QFile::encodeName(folder + "/out").constData(), owner, 0) == 0);
        results = root() + "/victim/dest/CD";
    } else if (!shared.startsWith("own")) {
        QVERIFY(QDir().mkpath(folder + "/out"));
    }
    const QString source = root() + "/lib/CD/a.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));

    const ProgramRun r =
        run({"--convert", "--output", folder + "/out", "--keep-tree", root() + "/lib/CD"});
    const QString expected =
        safe ? "1/1 converted: " + source + " -> " + folder + "/out/CD/a.mp3"
             : "1/1 not converted: " + source + " (the folder " + named +
                   " is not safe: other users can replace what is written there)";
    QCOMPARE(r.out.section('\n', 0, 0), expected);
    QCOMPARE(r.exitCode, safe ? 0 : 1);
    QCOMPARE(QFileInfo(results + "/a.mp3").isFile(), safe);
    if (!safe && named == folder) {
        // Nothing was made beyond the folder named.
        QCOMPARE(QFileInfo::exists(results), false);
    } else if (!safe) {
        // Nothing was made in it.
        QCOMPARE(FlacFixtures::entriesOf(results), QStringList());
    }
}

// What stands at a result's place before the run, and the source itself: only a
// result of this program is replaced unless --overwrite says so, a read-only
// one never; a FIFO is never opened (the run ends and names it).
void TestOutputSafety::whatStandsThere_data() {
    QTest::addColumn<QString>("there"); // at music/song.mp3 before the run
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("line"); // the file's line after "1/1 "
    QTest::addColumn<bool>("kept");    // the bytes at song.mp3 stay
    const QString notOurs =
        "not converted: %1 (kept: song.mp3 is not a result of this program; --overwrite "
        "replaces it)";
    QTest::newRow("the user's own song.mp3")
        << "user's mp3" << QStringList{"--beside"} << notOurs << true;
    QTest::newRow("the user's own song.mp3, --skip-existing")
        << "user's mp3" << QStringList{"--beside", "--skip-existing"} << notOurs << true;
    QTest::newRow("the user's own song.mp3, --overwrite")
        << "user's mp3" << QStringList{"--beside", "--overwrite"} << "converted: %1 -> %2" << false;
    QTest::newRow("a text file named song.mp3")
        << "text" << QStringList{"--beside"} << notOurs << true;
    QTest::newRow("an older result of ours")
        << "ours" << QStringList{"--beside"} << "converted: %1 -> %2" << false;
    QTest::newRow("a read-only older result of ours")
        << "read-only ours" << QStringList{"--beside"}
        << "not converted: %1 (the older result is read-only and was kept: %2)" << true;
    QTest::newRow("a read-only older result of ours, --overwrite")
        << "read-only ours" << QStringList{"--beside", "--overwrite"}
        << "not converted: %1 (the older result is read-only and was kept: %2)" << true;
    QTest::newRow("a FIFO at the output path, --skip-existing")
        << "fifo" << QStringList{"--beside", "--skip-existing"}
        << "not converted: %1 (not a regular file: %2)" << true;
    QTest::newRow("a FIFO as the source") << "fifo source" << QStringList{"--beside"}
                                          << "not converted: %1 (not a regular file)" << true;
}

void TestOutputSafety::whatStandsThere() {
    QFETCH(QString, there);
    QFETCH(QStringList, options);
    QFETCH(QString, line);
    QFETCH(bool, kept);
    const QString music = root() + "/music";
    QVERIFY(QDir().mkpath(music));
    const QString source = music + "/song.flac";
    const QString result = music + "/song.mp3";
    if (there == "fifo source") {
        QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0644) == 0);
    } else {
        QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));
    }
    if (there == "user's mp3") {
        // The user's own MP3, made by ffmpeg as any other program makes one.
        const FlacFixtures::ToolRun made =
            runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", "file:" + source, "-c:a",
                               "libmp3lame", "-b:a", "128k", "-f", "mp3", "file:" + result});
        QVERIFY2(made.exitCode == 0, qPrintable(made.output));
    } else if (there == "text") {
        QFile text(result);
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("my notes\n") > 0);
    } else if (there.endsWith("ours")) {
        const ProgramRun first = run({"--convert", "--beside", source});
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        if (there.startsWith("read-only")) {
            QVERIFY(setMode(result, 0444));
        }
    } else if (there == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(result).constData(), 0644) == 0);
    }
    const bool fifoThere = there == "fifo";
    const QByteArray before = fifoThere ? QByteArray() : FlacFixtures::bytesOf(result);
    const ino_t inodeBefore = inodeOf(result);

    const ProgramRun r = run(QStringList{"--convert"} + options + QStringList{source});
    QCOMPARE(r.out.section('\n', 0, 0), "1/1 " + line.arg(source, result));
    QCOMPARE(r.exitCode, line.startsWith("converted") ? 0 : 1);
    if (fifoThere) {
        QVERIFY(QFileInfo(result).exists() && !QFileInfo(result).isFile());
    } else if (kept) {
        QCOMPARE(FlacFixtures::bytesOf(result), before);
        QCOMPARE(inodeOf(result), inodeBefore);
    } else {
        // A new file took the place (an equal encode may hold equal bytes).
        QVERIFY(inodeOf(result) != inodeBefore);
    }
    if (QFileInfo(result).isFile() && !kept) {
        // The new result carries the mark, as another tag reader sees it.
        const FlacFixtures::ToolRun tags = runTool("mid3v2", {"-l", result});
        QVERIFY2(tags.output.contains("TXXX=Tessarine=result of Tessarine"),
                 qPrintable(tags.output));
    }
    // Nothing is left beside the result: no temporary file.
    QStringList expected{QFileInfo(source).fileName()};
    if (QFileInfo::exists(result)) {
        expected << "song.mp3";
    }
    expected.sort();
    QCOMPARE(QDir(music).entryList(
                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
             expected);
}

void TestOutputSafety::startPlanter(QProcess& planter, OtherUser::ReachableCopies& reachable,
                                    const QStringList& arguments) {
    const uid_t uid = otherUid_;
    const gid_t gid = otherGid_;
    planter.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(126);
        }
    });
    planter.setStandardInputFile(QProcess::nullDevice());
    // The build folder may sit where the other user cannot reach (a private
    // temporary folder): the planter runs from a copy in a folder it can.
    const QString copy = reachable.add(Planter);
    QVERIFY(!copy.isEmpty());
    planter.start(copy, arguments);
    QVERIFY2(planter.waitForReadyRead(10000), qPrintable(planter.readAllStandardError()));
    QCOMPARE(planter.readLine().trimmed(), QByteArray("ready"));
}

// Another user's MP3 at the result's place, other audio, carrying word for
// word the mark a result of this source would carry (a tagger can write any
// text): it is not ours, so it is neither up to date nor replaced, and is
// named as not a result of this program; in a 0777 folder and in a sticky
// 1777 folder where the other user put it first.
void TestOutputSafety::anotherUsersMarkedMp3_data() {
    QTest::addColumn<int>("mode"); // of the folder the result goes to
    QTest::addColumn<QStringList>("options");
    for (const int mode : {0777, 01777}) {
        const QString folder = mode == 0777 ? "0777 folder" : "1777 folder";
        QTest::addRow("%s, --skip-existing", qPrintable(folder))
            << mode << QStringList{"--skip-existing"};
        QTest::addRow("%s, --skip-existing --verify-existing", qPrintable(folder))
            << mode << QStringList{"--skip-existing", "--verify-existing"};
        QTest::addRow("%s, converted anew", qPrintable(folder)) << mode << QStringList{};
    }
}

void TestOutputSafety::anotherUsersMarkedMp3() {
    QFETCH(int, mode);
    QFETCH(QStringList, options);
    const QString source = root() + "/lib/song.flac";
    const QString shared = root() + "/shared";
    const QString result = shared + "/song.mp3";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 1.0));
    // The mark a result of this source carries, as the program writes it.
    const ProgramRun own = run({"--convert", "--output", root() + "/own", source});
    QVERIFY2(own.exitCode == 0, qPrintable(own.both()));
    const QStringList mark = markTexts(root() + "/own/song.mp3");
    QCOMPARE(mark.size(), 1);
    QVERIFY2(mark.first().startsWith("result of Tessarine; source MD5 "), qPrintable(mark.first()));

    QVERIFY(QDir().mkpath(shared) && setMode(shared, mode_t(mode)));
    const FlacFixtures::ToolRun made = runTool(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                   "sine=frequency=880:duration=1", "-c:a", "libmp3lame", "-b:a", "128k",
                   "-metadata", "Tessarine=" + mark.first(), "-f", "mp3", "file:" + result});
    QVERIFY2(made.exitCode == 0, qPrintable(made.output));
    QCOMPARE(markTexts(result), mark);
    QVERIFY(::chown(QFile::encodeName(result).constData(), otherUid_, otherGid_) == 0);
    QFile touched(result);
    QVERIFY(touched.open(QIODevice::ReadWrite) &&
            touched.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                QFileDevice::FileModificationTime));
    touched.close();
    const QByteArray before = FlacFixtures::bytesOf(result);
    const ino_t inodeBefore = inodeOf(result);

    const ProgramRun r = run(QStringList{"--convert", "--bitrate", "128", "--output", shared} +
                             options + QStringList{source});
    // A folder open to all is not safe to write in at all; in a shared folder
    // with the sticky bit the other user's file is simply not ours.
    QCOMPARE(r.out.section('\n', 0, 0),
             "1/1 not converted: " + source +
                 (mode == 0777 ? " (the folder " + shared +
                                     " is not safe: other users can replace what is written there)"
                               : QString(" (kept: song.mp3 is not a result of this program; "
                                         "--overwrite replaces it)")));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(FlacFixtures::bytesOf(result), before);
    QCOMPARE(inodeOf(result), inodeBefore);
}

// Another user renames a FIFO, or a link to one, over a result of the run the
// moment it appears (--report), or keeps exchanging up-to-date results with
// FIFOs (--skip-existing): the run reads results only through descriptors it
// opened without waiting and judged, so it ends, with a line for each file.
void TestOutputSafety::fifoOverAResult_data() {
    QTest::addColumn<QString>("planted"); // "fifo" or "link" (to a FIFO)
    QTest::addColumn<QString>("how");     // "once" or "exchange"
    QTest::addColumn<QStringList>("options");
    QTest::newRow("link to a FIFO over the new result, --report")
        << "link"
        << "once" << QStringList{"--report", "REPORT"};
    QTest::newRow("FIFO over the new result, --report")
        << "fifo"
        << "once" << QStringList{"--report", "REPORT"};
    QTest::newRow("results exchanged with links to FIFOs, --skip-existing")
        << "link"
        << "exchange" << QStringList{"--skip-existing"};
    QTest::newRow("results exchanged with FIFOs, --skip-existing --report")
        << "fifo"
        << "exchange" << QStringList{"--skip-existing", "--report", "REPORT"};
    QTest::newRow("results exchanged with FIFOs, --skip-existing --verify-existing")
        << "fifo"
        << "exchange" << QStringList{"--skip-existing", "--verify-existing"};
}

void TestOutputSafety::fifoOverAResult() {
    QFETCH(QString, planted);
    QFETCH(QString, how);
    QFETCH(QStringList, options);
    const QString lib = root() + "/lib";
    const QString shared = root() + "/shared";
    const QString report = root() + "/report.json";
    options.replaceInStrings("REPORT", report);
    const QStringList names =
        how == "once" ? QStringList{"a"}
                      : QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    QStringList results;
    for (const QString& name : names) {
        QVERIFY(FlacFixtures::makeFlac(lib + "/" + name + ".flac", 440, 0.3));
        results << name + ".mp3";
    }
    QVERIFY(QDir().mkpath(shared));
    const QStringList arguments =
        QStringList{"--convert", "--output", shared} + options + QStringList{lib};
    if (how == "exchange") {
        // Results of ours, made while the folder was still the user's alone.
        const ProgramRun first = run({"--convert", "--output", shared, lib});
        QVERIFY2(first.exitCode == 0, qPrintable(first.both()));
    }
    // Opened to everyone afterwards: the runs below refuse to write there, but
    // whatever they look at there must not hold them up.
    QVERIFY(setMode(shared, 0777));
    QProcess planter;
    OtherUser::ReachableCopies reachable;
    startPlanter(planter, reachable,
                 QStringList{how == "once" ? "--fifo-once" : "--fifo-exchange", shared, planted} +
                     results);
    // Up-to-date results are looked at in a few places a swap may meet:
    // several runs give it room to.
    const int runs = how == "once" ? 1 : 3;
    QString said;
    for (int i = 0; i < runs; ++i) {
        PrivateRun::Options limit;
        limit.timeoutMs = 60000;
        const ProgramRun r = PrivateRun::run(root(), arguments, limit);
        QVERIFY2(r.exitCode != -2, qPrintable("the run hung\n" + r.both()));
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.both()));
        said = r.out;
        QCOMPARE(
            r.out.count(QRegularExpression("^\\d+/\\d+ ", QRegularExpression::MultilineOption)),
            names.size());
        if (options.contains(report)) {
            QCOMPARE(FlacFixtures::bytesOf(report).count('\n'), names.size());
        }
    }
    planter.kill();
    planter.waitForFinished(-1);
    if (how == "once" && said.contains(QRegularExpression("^\\d+/\\d+ converted: ",
                                                          QRegularExpression::MultilineOption))) {
        // The result was written where the other user could reach it.
        QVERIFY2(planter.readAllStandardOutput().contains("swapped a.mp3"),
                 "the FIFO never took the result's place");
    }
}

// Sources in a folder others may write to, exchanged with FIFOs over and over
// by the other user while the runs go: no run waits on a FIFO, and each file
// is converted or "not a regular file", never called empty.
void TestOutputSafety::sourcesExchangedWithFifos() {
    const QString lib = root() + "/open lib";
    const QString out = root() + "/out";
    QStringList names;
    QStringList sources;
    for (const QString& stem :
         QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) {
        names << stem + ".flac";
        sources << lib + "/" + names.back();
        QVERIFY(FlacFixtures::makeFlac(sources.back(), 440, 0.3));
    }
    QVERIFY(setMode(lib, 0777));
    QProcess planter;
    OtherUser::ReachableCopies reachable;
    startPlanter(planter, reachable, QStringList{"--fifo-exchange", lib, "fifo"} + names);
    const QRegularExpression fileLine("^\\d+/\\d+ (.*)$", QRegularExpression::MultilineOption);
    // Each file is opened in a few places a swap may meet: several runs give
    // it room to.
    for (int i = 0; i < 5; ++i) {
        PrivateRun::Options limit;
        limit.timeoutMs = 60000;
        const ProgramRun r =
            PrivateRun::run(root(), QStringList{"--convert", "--output", out} + sources, limit);
        QVERIFY2(r.exitCode != -2, qPrintable("the run hung\n" + r.both()));
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.both()));
        int lines = 0;
        for (auto said = fileLine.globalMatch(r.out); said.hasNext(); ++lines) {
            const QString words = said.next().captured(1);
            QVERIFY2(words.startsWith("converted: ") || words.endsWith("(not a regular file)"),
                     qPrintable(words));
        }
        QCOMPARE(lines, names.size());
    }
    planter.kill();
    planter.waitForFinished(-1);
}

// The window's batch meets a FIFO as a file of its list or at its output path:
// the batch ends and names the file, as `--convert` does.
void TestOutputSafety::windowBatchMeetsAFifo_data() {
    QTest::addColumn<QString>("fifo"); // "source" or "output"
    QTest::addColumn<QString>("words");
    QTest::newRow("a FIFO as the source") << "source"
                                          << "not a regular file";
    QTest::newRow("a FIFO at the output path") << "output"
                                               << "not a regular file: %OUT%/song.mp3";
}

void TestOutputSafety::windowBatchMeetsAFifo() {
    QFETCH(QString, fifo);
    QFETCH(QString, words);
    TestEnvironment env;
    const QString in = env.root() + "/in";
    const QString out = env.root() + "/out";
    QVERIFY(QDir().mkpath(env.root() + "/tools") && QDir().mkpath(in) && QDir().mkpath(out));
    qputenv("TEMP", QFile::encodeName(env.root() + "/tools"));
    const QString source = in + "/song.flac";
    const QString fifoPath = fifo == "source" ? source : out + "/song.mp3";
    if (fifo != "source") {
        QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));
    }
    QVERIFY(::mkfifo(QFile::encodeName(fifoPath).constData(), 0644) == 0);
    FakeConversionWindow window;
    window.folderText = out;
    window.addFiles({source});

    ConversionBatch batch(10);
    batch.PushButton2_Click(window);

    QCOMPARE(env.prompts.closings(),
             QStringList{"Done. 0 of 1 file converted; 1 needs attention.\n\n" + source +
                         ": not converted: " + QString(words).replace("%OUT%", out)});
    QVERIFY(QFileInfo(fifoPath).exists() && !QFileInfo(fifoPath).isFile());
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// The window's batch judges the output folder as --convert does, before any
// work: one other users may change is named not safe and nothing is made in it.
void TestOutputSafety::windowBatchJudgesTheOutputFolder_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("safe");
    QTest::newRow("0777 output folder") << 0777 << false << false;
    QTest::newRow("another user's 1777 output folder") << 01777 << true << false;
    QTest::newRow("another user's 0755 output folder") << 0755 << true << false;
    QTest::newRow("root's 1777 output folder") << 01777 << false << true;
}

void TestOutputSafety::windowBatchJudgesTheOutputFolder() {
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, safe);
    TestEnvironment env;
    const QString out = env.root() + "/out";
    QVERIFY(QDir().mkpath(env.root() + "/tools") && QDir().mkpath(out));
    QVERIFY(setMode(out, mode_t(mode)));
    if (otherOwner) {
        QVERIFY(::chown(QFile::encodeName(out).constData(), otherUid_, otherGid_) == 0);
    }
    qputenv("TEMP", QFile::encodeName(env.root() + "/tools"));
    const QString source = env.root() + "/in/song.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));
    FakeConversionWindow window;
    window.folderText = out;
    window.addFiles({source});

    ConversionBatch batch(10);
    batch.PushButton2_Click(window);

    const QString closing = safe
                                ? QString("Done.")
                                : "Done. 0 of 1 file converted; 1 needs attention.\n\n" + source +
                                      ": not converted: the folder " + out +
                                      " is not safe: other users can replace what is written there";
    QCOMPARE(env.prompts.closings().value(0).section("\n\n", 0, safe ? 0 : 1), closing);
    QCOMPARE(FlacFixtures::entriesOf(out), safe ? QStringList{"song.mp3"} : QStringList{});
}

// --jobs 256, the most it takes, where a process may have only 128 open files
// (soft and hard): as many run at a time as the files allow, and every file
// is converted.
void TestOutputSafety::manyJobsFewOpenFiles() {
    QStringList sources;
    for (int i = 0; i < 24; ++i) {
        const QString source = root() + QStringLiteral("/many/%1.flac").arg(i, 2, 10, QChar('0'));
        QVERIFY(FlacFixtures::makeFlac(source, 300 + 10 * i, 0.3));
        sources << source;
    }
    QVERIFY(QDir().mkpath(root() + "/out"));
    const ProgramRun r = run(
        QStringList{"--convert", "--jobs", "256", "--output", root() + "/out"} + sources, {}, 128);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains("Done. 24 of 24 files converted"), qPrintable(r.out));
    QCOMPARE(QDir(root() + "/out").entryList(QDir::Files).size(), 24);
}

// Without HOME there is no folder of the user's to fall back on: a run that
// names no place for the results is a usage error, and nothing is written.
void TestOutputSafety::noHomeNeedsAPlace() {
    const QString source = root() + "/music/song.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));
    QProcessEnvironment noHome;
    noHome.insert("HOME", QString());
    const ProgramRun r = run({"--convert", source}, noHome);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("HOME is not set: give --output DIR or --beside"), qPrintable(r.err));
    QCOMPARE(QDir(root() + "/music").entryList(QDir::Files), QStringList{"song.flac"});
    // With a place named, HOME is not needed.
    const ProgramRun beside = run({"--convert", "--beside", source}, noHome);
    QVERIFY2(beside.exitCode == 0, qPrintable(beside.out + beside.err));
}

QTEST_GUILESS_MAIN(TestOutputSafety)
#include "test_output_safety.moc"

// Batches as whole processes, with the real tools: stopped by a signal while
// ffmpeg or LAME runs, killed outright, two at once on the same files, and run
// by a user who shares the tool folder with a hostile one. The test program
// runs each batch as a child of its own ("--batch", see runBatchChild).
#include "common/Prompts.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FakePrompts.h"
#include "support/FlacFixtures.h"
#include "support/OtherUser.h"
#include "system/Interruptions.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using FlacFixtures::bytesOf;
using FlacFixtures::entriesOf;

namespace {

// A batch in this process: `--batch <output folder> <bitrate text> <input>...`.
// Prints every box it showed, one per line, "message: ..." or "error: ...",
// with line feeds inside a text written as "\n".
int runBatchChild(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    FakePrompts prompts;
    setPrompts(&prompts);
    Interruptions::installSignalHandlers();
    const QStringList arguments = app.arguments();
    FakeConversionWindow window;
    window.folderText = arguments.value(2);
    window.bitrate = arguments.value(3);
    window.addFiles(arguments.mid(4));
    ConversionBatch batch(10);
    QTimer::singleShot(0, [&] {
        batch.PushButton2_Click(window);
        for (const FakePrompts::Shown& shown : prompts.shown) {
            const char* kind = shown.kind == FakePrompts::Shown::Error ? "error" : "message";
            QString text = shown.kind == FakePrompts::Shown::Report
                               ? shown.text + "\n\n" + shown.details
                               : shown.text;
            std::printf("%s: %s\n", kind, qPrintable(text.replace('\n', "\\n")));
        }
        std::fflush(stdout);
        app.exit(0);
    });
    return app.exec();
}

// Name of the second local user that the hostile-folder test runs batches as; it is created with
// useradd only when getent finds no such user.
const QString LocalUser = QStringLiteral("tessarine-batch");

// Asks ffprobe for the bare container duration in seconds, with no key and no section wrapper.
// Output that does not parse as a number gives -1, which fails any duration check.
double durationOf(const QString& path) {
    const auto run =
        FlacFixtures::runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=nw=1:nk=1", "file:" + path});
    bool ok = false;
    const double seconds = run.output.trimmed().toDouble(&ok);
    return ok ? seconds : -1.0;
}

// The process id of a tool that a batch runs from a work folder in `place`; 0
// when none runs.
qint64 toolRunningFrom(const QString& place, const QString& tool) {
    // Scans the numeric entries of /proc, skipping names like "self", and reads each process's
    // cmdline. Its first NUL-ended field is the program path. For place "/x/temp" and tool
    // "ffmpeg", "/x/temp/tessarine-work-abc/ffmpeg" matches, while an ffmpeg run from elsewhere
    // does not.
    const QString prefix = place + "/tessarine-work-";
    QDirIterator proc("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        bool isPid = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        const QByteArray cmdline = bytesOf(dir + "/cmdline");
        const QString program = QFile::decodeName(cmdline.left(cmdline.indexOf('\0')));
        if (program.startsWith(prefix) && program.endsWith("/" + tool)) {
            return pid;
        }
    }
    return 0;
}

// Gone, or a zombie nobody waits for any more.
bool hasEnded(qint64 pid) {
    // A status file that cannot be opened means the process is gone. "State:\tZ" means it has
    // exited but its parent has not reaped it, which counts as ended here.
    QFile status(QString("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ");
}

bool isRoot() {
    // The effective user id decides this, so a set-uid run also counts as root.
    return ::geteuid() == 0;
}

} // namespace

class TestBatchProcesses : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void signalStopsTheBatchCleanly_data();
    void signalStopsTheBatchCleanly();
    void killedBatchIsCleanedUpByTheNext();
    void twoBatchesAtOnceOnTheSameFiles();
    void hostileSecondUserOfTheToolFolder_data();
    void hostileSecondUserOfTheToolFolder();

private:
    // Starts a batch child; `asUser` runs it as that local user, from the
    // copy of this test program at `copy`.
    QProcess* startBatch(const QString& temp, const QString& out, const QString& bitrate,
                         const QStringList& inputs, const QString& asUser = QString(),
                         const QString& copy = QString());
    static QStringList boxesOf(QProcess* batch);
    QString sourceCopy(const QString& name) const { return fixtures_.filePath(name); }

    // Made once for the whole run and holds the source FLACs, which tests copy before use so the
    // originals stay untouched for byte comparisons.
    QTemporaryDir fixtures_;
    // Replaced by init before each test function, so every test starts with empty temp, out and in
    // folders.
    QScopedPointer<QTemporaryDir> dir_;
    // Every child started, so cleanupTestCase can stop any that a failed check left running.
    QList<QProcess*> batches_;
    // True only when this run added the user, so cleanup deletes that user and no existing one.
    bool createdUser_ = false;
};

void TestBatchProcesses::initTestCase() {
    // The long source runs 120 s, so ffmpeg or LAME is still busy when the test finds it and sends
    // a signal. The five 30 s tracks differ in tone and title, so swapped results would be
    // noticed.
    QVERIFY(FlacFixtures::makeFlac(fixtures_.filePath("long.flac"), 440, 120.0, "Long"));
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(FlacFixtures::makeFlac(fixtures_.filePath(QString("track%1.flac").arg(i)),
                                       200 + 100 * i, 30.0, QString("Track %1").arg(i)));
    }
}

void TestBatchProcesses::init() {
    // Resetting deletes the previous test's folder and everything in it.
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    QVERIFY(QDir().mkpath(dir_->filePath("temp")));
    QVERIFY(QDir().mkpath(dir_->filePath("out")));
    QVERIFY(QDir().mkpath(dir_->filePath("in")));
}

void TestBatchProcesses::cleanupTestCase() {
    for (QProcess* batch : batches_) {
        // Killing a child that already finished does nothing; waiting before delete keeps QProcess
        // from being destroyed while its process still runs.
        batch->kill();
        batch->waitForFinished(-1);
        delete batch;
    }
    if (createdUser_) {
        QProcess::execute("userdel", {LocalUser});
    }
}

QProcess* TestBatchProcesses::startBatch(const QString& temp, const QString& out,
                                         const QString& bitrate, const QStringList& inputs,
                                         const QString& asUser, const QString& copy) {
    // TEMP is where the batch makes its tool folder, so each test points it at its own temp
    // directory and can inspect what is left there.
    auto* batch = new QProcess;
    batches_.append(batch);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEMP", temp);
    batch->setProcessEnvironment(environment);
    // Null stdin and separate channels leave stdout holding only the box lines that runBatchChild
    // prints.
    batch->setStandardInputFile(QProcess::nullDevice());
    batch->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments = QStringList{"--batch", out, bitrate} + inputs;
    if (asUser.isEmpty()) {
        batch->start(QCoreApplication::applicationFilePath(), arguments);
    } else {
        // As another user, the program is the reachable copy, and TEMP goes on the command line
        // through env rather than through this process's environment.
        batch->start("runuser",
                     QStringList{"-u", asUser, "--", "/usr/bin/env", "TEMP=" + temp, copy} +
                         arguments);
    }
    // The child must be started before processId is usable for kill.
    batch->waitForStarted(-1);
    return batch;
}

QStringList TestBatchProcesses::boxesOf(QProcess* batch) {
    // SkipEmptyParts drops the empty piece after the final line feed, so a batch that printed
    // nothing gives an empty list.
    return QString::fromUtf8(batch->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestBatchProcesses::signalStopsTheBatchCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("tool");
    QTest::newRow("SIGINT during ffmpeg") << SIGINT << "ffmpeg";
    QTest::newRow("SIGTERM during ffmpeg") << SIGTERM << "ffmpeg";
    QTest::newRow("SIGHUP during ffmpeg") << SIGHUP << "ffmpeg";
    QTest::newRow("SIGINT during LAME") << SIGINT << "lame";
    QTest::newRow("SIGTERM during LAME") << SIGTERM << "lame";
}

void TestBatchProcesses::signalStopsTheBatchCleanly() {
    QFETCH(int, signal);
    QFETCH(QString, tool);
    const QString temp = dir_->filePath("temp");
    const QString out = dir_->filePath("out");
    const QString source = dir_->filePath("in/song.flac");
    QVERIFY(QFile::copy(sourceCopy("long.flac"), source));
    QFile older(out + "/song.mp3");
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("older result");
    older.close();

    // Polls every 2 ms until the tool shows up or the batch ends. If the batch ends first, running
    // stays 0 and the next check fails.
    QProcess* batch = startBatch(temp, out, "96 kbps", {source});
    qint64 running = 0;
    while (running == 0 && batch->state() == QProcess::Running) {
        running = toolRunningFrom(temp, tool);
        QThread::msleep(2);
    }
    QVERIFY2(running != 0, "the tool never ran");
    // The signal goes to the batch, not to the tool; the checks below require the batch to take
    // its tool down.
    QCOMPARE(::kill(static_cast<pid_t>(batch->processId()), signal), 0);
    batch->waitForFinished(-1);

    // Ended by the signal, as the signal ends a program.
    QCOMPARE(batch->exitStatus(), QProcess::CrashExit);
    // On a crash exit QProcess reports the signal number as the exit code, so the batch must still
    // die by that signal after its cleanup.
    QCOMPARE(batch->exitCode(), signal);
    QCOMPARE(boxesOf(batch), QStringList()); // no "Done."
    QVERIFY2(hasEnded(running), "the tool runs on");
    // Nothing partial or temporary anywhere; the older result and the source as they were.
    QCOMPARE(entriesOf(temp), QStringList());
    // The older song.mp3 must remain, neither replaced by a partial result nor removed.
    QCOMPARE(entriesOf(out), QStringList{"song.mp3"});
    QCOMPARE(bytesOf(out + "/song.mp3"), QByteArray("older result"));
    QCOMPARE(bytesOf(source), bytesOf(sourceCopy("long.flac")));
}

void TestBatchProcesses::killedBatchIsCleanedUpByTheNext() {
    const QString temp = dir_->filePath("temp");
    const QString out = dir_->filePath("out");
    const QString source = dir_->filePath("in/song.flac");
    QVERIFY(QFile::copy(sourceCopy("long.flac"), source));

    QProcess* killed = startBatch(temp, out, "96 kbps", {source});
    qint64 ffmpeg = 0;
    while (ffmpeg == 0 && killed->state() == QProcess::Running) {
        ffmpeg = toolRunningFrom(temp, "ffmpeg");
        QThread::msleep(2);
    }
    QVERIFY(ffmpeg != 0);
    // SIGKILL cannot be handled, so none of the batch's own cleanup runs.
    QCOMPARE(::kill(static_cast<pid_t>(killed->processId()), SIGKILL), 0);
    killed->waitForFinished(-1);
    // Even SIGKILL takes the tool along...
    while (!hasEnded(ffmpeg)) {
        QThread::msleep(5);
    }
    // ...but leaves the work folder, with the tools and the partial MP3.
    const QStringList left = entriesOf(temp);
    // Exactly one work folder is left: the partial output stays inside it and nothing reaches out.
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().startsWith("tessarine-work-"));
    QCOMPARE(entriesOf(out), QStringList());

    // The next batch removes it and does its own work.
    const QString next = dir_->filePath("in/next.flac");
    QVERIFY(QFile::copy(sourceCopy("track1.flac"), next));
    // A different rate, 64 kbps, shows the result comes from this batch and not from the killed
    // one.
    QProcess* batch = startBatch(temp, out, "64 kbps", {next});
    batch->waitForFinished(-1);
    QCOMPARE(batch->exitStatus(), QProcess::NormalExit);
    QCOMPARE(boxesOf(batch), QStringList{"message: Done."});
    QCOMPARE(entriesOf(temp), QStringList());
    QCOMPARE(entriesOf(out), QStringList{"next.mp3"});
    QCOMPARE(FlacFixtures::probe(out + "/next.mp3").bitRate, qint64(64000));
    QCOMPARE(bytesOf(source), bytesOf(sourceCopy("long.flac")));
}

void TestBatchProcesses::twoBatchesAtOnceOnTheSameFiles() {
    const QString temp = dir_->filePath("temp");
    const QString out = dir_->filePath("out");
    QStringList inputs;
    for (int i = 1; i <= 5; ++i) {
        inputs << dir_->filePath(QString("in/track%1.flac").arg(i));
        QVERIFY(QFile::copy(sourceCopy(QString("track%1.flac").arg(i)), inputs.last()));
    }
    // Both batches share the temp and out folders and the same five inputs. Each must report Done,
    // and every result must be whole.
    QProcess* first = startBatch(temp, out, "96 kbps", inputs);
    QProcess* second = startBatch(temp, out, "96 kbps", inputs);
    first->waitForFinished(-1);
    second->waitForFinished(-1);

    QCOMPARE(boxesOf(first), QStringList{"message: Done."});
    QCOMPARE(boxesOf(second), QStringList{"message: Done."});
    // Every result whole: the full 30 s, at the chosen rate, its own tags.
    for (int i = 1; i <= 5; ++i) {
        const QString result = out + QString("/track%1.mp3").arg(i);
        const auto probe = FlacFixtures::probe(result);
        const double seconds = durationOf(result);
        qInfo("%s: %.3f s, %lld bit/s, title \"%s\"", qPrintable(QFileInfo(result).fileName()),
              seconds, probe.bitRate, qPrintable(probe.tags.value("title")));
        QCOMPARE(probe.bitRate, qint64(96000));
        QCOMPARE(probe.tags.value("title"), QString("Track %1").arg(i));
        // The window allows a little encoder padding around the 30 s source; a file cut short or
        // mixed with another would fall outside it.
        QVERIFY2(seconds > 29.9 && seconds < 30.2, qPrintable(QString::number(seconds)));
        QCOMPARE(bytesOf(inputs.at(i - 1)), bytesOf(sourceCopy(QString("track%1.flac").arg(i))));
    }
    // Exactly five entries: no temporary file from either batch remains beside the results.
    QCOMPARE(entriesOf(out).size(), 5); // no temporary file of either
    QCOMPARE(entriesOf(temp), QStringList());
}

void TestBatchProcesses::hostileSecondUserOfTheToolFolder_data() {
    QTest::addColumn<int>("tempMode");
    QTest::addColumn<bool>("converts");
    // The shared folder as /tmp is: others may add names but not touch ours.
    QTest::newRow("shared folder with the sticky bit") << 01777 << true;
    // Anyone may rename anything there: no work folder is made in it.
    QTest::newRow("world-writable folder without the sticky bit") << 0777 << false;
}

void TestBatchProcesses::hostileSecondUserOfTheToolFolder() {
    QFETCH(int, tempMode);
    QFETCH(bool, converts);
    // Only root can create a user, run as it with runuser and chown files to it.
    if (!isRoot()) {
        QSKIP("needs root: the batch runs as a second local user made for the test, while "
              "another user (root) plants links in the shared folder");
    }
    QProcess lookUp;
    lookUp.setStandardOutputFile(QProcess::nullDevice());
    // getent exits nonzero when no such user exists; its stdout is discarded.
    lookUp.start("getent", {"passwd", LocalUser});
    lookUp.waitForFinished(-1);
    // Checking createdUser_ first keeps the second data row from adding the user again.
    if (!createdUser_ && lookUp.exitCode() != 0) {
        if (QProcess::execute("useradd", {"--system", "--no-create-home", LocalUser}) != 0) {
            QSKIP("useradd could not make a second local user");
        }
        createdUser_ = true;
    }
    // The build may sit where that user cannot reach it: the batch runs from a copy.
    OtherUser::ReachableCopies reachable;
    const QString copy = reachable.add(QCoreApplication::applicationFilePath());
    // No copy, or one that user cannot execute, skips the test rather than failing it.
    if (copy.isEmpty() ||
        QProcess::execute("runuser", {"-u", LocalUser, "--", "test", "-x", copy}) != 0) {
        QSKIP("the test program cannot be run by a second local user from a copy in the "
              "temporary folder");
    }
    // The converting user's files, in a folder of theirs.
    const QString home = dir_->filePath("home");
    QVERIFY(QDir().mkpath(home + "/out"));
    const QString source = home + "/song.flac";
    QVERIFY(QFile::copy(sourceCopy("track2.flac"), source));
    const QString own = home + "/own file.txt";
    QFile file(own);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();
    // The batch user owns the home folder, and 0755 lets that user pass through the test's
    // temporary folder to reach it.
    QCOMPARE(QProcess::execute("chown", {"-R", LocalUser, home}), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    // A root-owned file the other user aims at as well.
    const QString rootOwned = dir_->filePath("root owned.txt");
    QFile rootFile(rootOwned);
    QVERIFY(rootFile.open(QIODevice::WriteOnly));
    rootFile.write("root's file");
    rootFile.close();

    // The shared tool folder, with links planted at every name a batch once wrote there.
    const QString temp = dir_->filePath("shared temp");
    QVERIFY(QDir().mkpath(temp));
    QCOMPARE(::chmod(QFile::encodeName(temp).constData(), mode_t(tempMode)), 0);
    // Each planted name is a link: "lame" points at the root-owned file, the rest at the user's
    // own file. A batch writing through any of them would change that target.
    const QStringList planted = {"ffmpeg", "lame", "song_128 kbps.mp3", "song.mp3"};
    for (const QString& name : planted) {
        // QFile::link takes the target first, then the link's name.
        QVERIFY(QFile::link(name == "lame" ? rootOwned : own, temp + "/" + name));
    }

    QProcess* batch = startBatch(temp, home + "/out", "128 kbps", {source}, LocalUser, copy);
    batch->waitForFinished(-1);
    const QStringList boxes = boxesOf(batch);
    qInfo() << boxes;

    // Both targets and the source unchanged show that no write went through a link.
    QCOMPARE(bytesOf(own), QByteArray("the user's own file"));
    QCOMPARE(bytesOf(rootOwned), QByteArray("root's file"));
    QCOMPARE(bytesOf(source), bytesOf(sourceCopy("track2.flac")));
    QStringList links = entriesOf(temp);
    // The same count, all still links: the batch removed or replaced none and left nothing of its
    // own.
    QCOMPARE(links.size(), planted.size());
    for (const QString& name : planted) {
        QVERIFY2(QFileInfo(temp + "/" + name).isSymLink(), qPrintable(name));
    }
    if (converts) {
        QCOMPARE(boxes, QStringList{"message: Done."});
        QCOMPARE(FlacFixtures::probe(home + "/out/song.mp3").bitRate, qint64(128000));
        QCOMPARE(entriesOf(home + "/out"), QStringList{"song.mp3"});
    } else {
        // The box names the folder and says why nothing was converted, and no output is written.
        QCOMPARE(boxes, QStringList{"message: No file was converted. The tool folder " + temp +
                                    " cannot be used: other users can replace what is written "
                                    "there."});
        QCOMPARE(entriesOf(home + "/out"), QStringList());
    }
}

int main(int argc, char* argv[]) {
    // The test program doubles as the batch child: "--batch" as the first argument runs one batch
    // instead of the tests.
    if (argc > 1 && qstrcmp(argv[1], "--batch") == 0) {
        return runBatchChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestBatchProcesses test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_batch_processes.moc"

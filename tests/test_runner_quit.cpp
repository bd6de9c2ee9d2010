// When the application is told to quit while a tool runs, the wait and the
// batch give up at once: the tool is stopped (its whole process group), and
// its partial output and the work folder are removed. Once quit, the
// application stays quitting; each case quits it itself, so each stands alone.
#include "convert/window/ConversionBatch.h"
#include "convert/window/Shell32.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

class TestRunnerQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitEndsAndTheToolIsStopped();
    void batchEndsAtOnceLeavingNothing();
    void signalEndsAProgramHeldUp_data();
    void signalEndsAProgramHeldUp();
};

void TestRunnerQuit::waitEndsAndTheToolIsStopped() {
    QTemporaryDir dir;
    const QString pids = dir.filePath("pids");
    RecordingProgress bar;
    int result = 0;
    // The wait runs inside the application's event loop, as a click handler does,
    // and the window's closing quits that loop. The tool starts a child of its
    // own: both belong to the tool's process group and both are stopped.
    QTimer::singleShot(0, [&] {
        result = Shell32::RunAndWait(
            "/bin/sh", {"-c", "sleep 600 & echo $$ $! > \"$1\"; wait", "sh", pids}, &bar, 10);
    });
    // Quit once the tool and its child are both running.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (FlacFixtures::bytesOf(pids).trimmed().split(' ').size() == 2) {
            QCoreApplication::quit();
        }
    });
    poll.start(5);
    QCoreApplication::exec();

    QCOMPARE(result, Runner::StillActive);
    QVERIFY(Runner::applicationIsQuitting());
    const QList<QByteArray> ids = FlacFixtures::bytesOf(pids).trimmed().split(' ');
    QCOMPARE(ids.size(), 2);
    // Both were killed: each is gone or a zombie soon (a survivor would run for
    // ten minutes and hold this loop until the test runner gives up).
    for (const QByteArray& id : ids) {
        for (;;) {
            QFile status("/proc/" + id + "/status");
            if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ")) {
                break;
            }
            QThread::msleep(5);
        }
    }
}

void TestRunnerQuit::batchEndsAtOnceLeavingNothing() {
    TestEnvironment env;
    const QString tools = env.root() + "/tools";
    QVERIFY(QDir().mkpath(tools));
    qputenv("TEMP", QFile::encodeName(tools));
    FakeConversionWindow window;
    window.folderText = env.root();
    const QString first = env.root() + "/a.flac";
    QVERIFY(FlacFixtures::makeFlac(first));
    window.addFiles({first, first});

    ConversionBatch batch(10);
    // The batch runs inside the application's event loop, as the click handler
    // does; the quit posted behind it arrives during the batch's first wait.
    QTimer::singleShot(0, [&] { batch.PushButton2_Click(window); });
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    QVERIFY(Runner::applicationIsQuitting());
    QVERIFY(!batch.converting());
    QCOMPARE(env.prompts.shown.size(), 0); // no "Done."
    // No work folder, no result, no temporary file: the stopped file left nothing.
    QCOMPARE(FlacFixtures::entriesOf(tools), QStringList());
    QCOMPARE(FlacFixtures::entriesOf(env.root()),
             QStringList({"a.flac", "config", "home", "tools"}));
    qunsetenv("TEMP");
}

// One SIGINT or SIGTERM ends a program at once wherever it waits: held up in
// a read its event loop never gets the signal, and within about a second the
// leftovers are removed, the last words said and the program ends by the
// signal; with its loop running, the loop ends it in order instead.
void TestRunnerQuit::signalEndsAProgramHeldUp_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("where");
    QTest::newRow("SIGINT, held up in a read") << int(SIGINT) << "read";
    QTest::newRow("SIGTERM, held up in a read") << int(SIGTERM) << "read";
    QTest::newRow("SIGINT, event loop running") << int(SIGINT) << "loop";
}

void TestRunnerQuit::signalEndsAProgramHeldUp() {
    QFETCH(int, signal);
    QFETCH(QString, where);
    QTemporaryDir dir;
    const QString leftover = dir.filePath("leftover.part");
    const QString fifo = dir.filePath("never written");
    QFile part(leftover);
    QVERIFY(part.open(QIODevice::WriteOnly) && part.write("partial") > 0);
    part.close();
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess sitter;
    sitter.start(QStringLiteral(TESSARINE_BUILD_DIR "/tests/signal_sitter"),
                 {leftover, fifo, where});
    QVERIFY(sitter.waitForReadyRead(10000));
    QCOMPARE(sitter.readLine().trimmed(), QByteArray("ready"));
    QThread::msleep(100); // well inside the read or the loop
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(::kill(pid_t(sitter.processId()), signal), 0);
    QVERIFY(sitter.waitForFinished(20000));
    const qint64 ms = waited.elapsed();
    const QByteArray out = sitter.readAllStandardOutput();
    const QByteArray err = sitter.readAllStandardError();
    // Ended by the signal, as the signal ends a program, well before the
    // ten seconds of the last backstop.
    QCOMPARE(sitter.exitStatus(), QProcess::CrashExit);
    QCOMPARE(sitter.exitCode(), signal);
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
    QVERIFY(!QFileInfo::exists(leftover));
    if (where == "read") {
        QVERIFY2(ms >= 900, qPrintable(QString::number(ms))); // the loop had its second
        QCOMPARE(out, "last words for signal " + QByteArray::number(signal) + "\n");
        QCOMPARE(err, QByteArray("said on standard error\n"));
    } else {
        QCOMPARE(out, "orderly end by " + QByteArray::number(signal) + "\n");
        QCOMPARE(err, QByteArray());
    }
}

QTEST_MAIN(TestRunnerQuit)
#include "test_runner_quit.moc"

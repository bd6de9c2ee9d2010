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
#include <QThread>
#include <QTimer>
#include <QtTest>

class TestRunnerQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitEndsAndTheToolIsStopped();
    void batchEndsAtOnceLeavingNothing();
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

QTEST_MAIN(TestRunnerQuit)
#include "test_runner_quit.moc"

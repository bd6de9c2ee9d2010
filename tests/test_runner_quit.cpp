// Closing the window while a tool runs ends the program at once: the wait and
// the batch give up, and the tool is left to finish by itself. Once quit, the
// application stays quitting; each case quits it itself, so each stands alone.
#include "convert/ConversionBatch.h"
#include "convert/Shell32.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

class TestRunnerQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitEndsAndTheToolRunsOn();
    void batchEndsAtOnceLeavingTheTools();
};

void TestRunnerQuit::waitEndsAndTheToolRunsOn() {
    QTemporaryDir dir;
    const QString stop = dir.filePath("stop");
    const QString finished = dir.filePath("finished by itself");
    RecordingProgress bar;
    int result = 0;
    // The wait runs inside the application's event loop, as a click handler does,
    // and the window's closing quits that loop.
    QTimer::singleShot(0, [&] {
        result =
            Shell32::RunAndWait("/bin/sh",
                                {"-c", "while [ ! -e \"$1\" ]; do sleep 0.005; done; touch \"$2\"",
                                 "sh", stop, finished},
                                &bar, 10);
    });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    QCOMPARE(result, Runner::StillActive);
    QVERIFY(Runner::applicationIsQuitting());
    QVERIFY(!QFileInfo::exists(finished));
    QFile(stop).open(QIODevice::WriteOnly); // only now may the tool end
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(finished), 10000);
}

void TestRunnerQuit::batchEndsAtOnceLeavingTheTools() {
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
    // does; the quit posted behind it arrives during the first file's first wait.
    QTimer::singleShot(0, [&] { batch.PushButton2_Click(window); });
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    QVERIFY(Runner::applicationIsQuitting());

    QVERIFY(!batch.converting());
    QCOMPARE(env.prompts.shown.size(), 0); // no "Done."
    QCOMPARE(FlacFixtures::entriesOf(tools), QStringList({"ffmpeg", "lame"}));
    // The first file's ffmpeg run still completes on its own.
    QTRY_COMPARE_WITH_TIMEOUT(FlacFixtures::probe(env.root() + "/a.mp3").codec, QString("mp3"),
                              10000);
    qunsetenv("TEMP");
}

QTEST_MAIN(TestRunnerQuit)
#include "test_runner_quit.moc"

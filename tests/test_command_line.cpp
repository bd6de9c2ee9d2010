// What the command line asks of the program, and how the program answers.
#include "app/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void programAnswers_data();
    void programAnswers();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");
    const QString cwd = QDir::currentPath();
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{"tessarine"} << int(A::Run) << QStringList{};
    QTest::newRow("file and folder in order")
        << QStringList{"tessarine", "/m/b.flac", "/m/folder/"} << int(A::Run)
        << QStringList{"/m/b.flac", "/m/folder"};
    QTest::newRow("relative name")
        << QStringList{"tessarine", "a b.flac"} << int(A::Run) << QStringList{cwd + "/a b.flac"};
    QTest::newRow("dash name after --") << QStringList{"tessarine", "--", "-x.flac"} << int(A::Run)
                                        << QStringList{cwd + "/-x.flac"};
    QTest::newRow("help") << QStringList{"tessarine", "a.flac", "--help"} << int(A::Help)
                          << QStringList{"/ignored"};
    QTest::newRow("version") << QStringList{"tessarine", "--version"} << int(A::Version)
                             << QStringList{};
    QTest::newRow("-h") << QStringList{"tessarine", "-h"} << int(A::Help) << QStringList{};
    QTest::newRow("-v") << QStringList{"tessarine", "-v", "a.flac"} << int(A::Version)
                        << QStringList{};
    QTest::newRow("lone - is a file name")
        << QStringList{"tessarine", "-"} << int(A::Run) << QStringList{cwd + "/-"};
    QTest::newRow("empty argument is skipped")
        << QStringList{"tessarine", "", "a.flac"} << int(A::Run) << QStringList{cwd + "/a.flac"};
    QTest::newRow("unknown option")
        << QStringList{"tessarine", "--frobnicate"} << int(A::Error) << QStringList{};
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, paths);
    const CommandLine result = CommandLine::parse(arguments);
    QCOMPARE(int(result.action), action);
    if (result.action == CommandLine::Action::Run) {
        QCOMPARE(result.paths, paths);
    }
    if (result.action == CommandLine::Action::Error) {
        QCOMPARE(result.errorText, QString("tessarine: unknown option '--frobnicate'"));
    }
}

void TestCommandLine::programAnswers_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutStart");
    QTest::addColumn<QString>("stderrStart");
    QTest::newRow("help") << "--help" << 0 << "Usage: tessarine [FILE|FOLDER]..."
                          << "";
    QTest::newRow("version") << "--version" << 0 << "Tessarine " TESSARINE_VERSION "\n"
                             << "";
    QTest::newRow("unknown") << "--bogus" << 2 << ""
                             << "tessarine: unknown option '--bogus'\nUsage: tessarine";
}

void TestCommandLine::programAnswers() {
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutStart);
    QFETCH(QString, stderrStart);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY"); // these answers need no window
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(TESSARINE_APP_DIR "/tessarine", {option});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // An empty expectation means nothing at all was printed there.
    QVERIFY2(stdoutStart.isEmpty() ? out.isEmpty() : out.startsWith(stdoutStart), qPrintable(out));
    QVERIFY2(stderrStart.isEmpty() ? err.isEmpty() : err.startsWith(stderrStart), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"

// What the command line asks of the program, and how the program answers.
#include "app/CommandLine.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Checks CommandLine::parse on argument lists, the --convert options with each refusal text, and
// the real program's exit code and output for help, version and usage errors.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void convertOptions_data();
    void convertOptions();
    void programAnswers_data();
    void programAnswers();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("paths");
    const QString cwd = QDir::currentPath();
    using A = CommandLine::Action;
    // Bare relative names are made absolute from the current folder, a trailing slash is dropped
    // from a folder, and file order is kept.
    QTest::newRow("nothing") << QStringList{"tessarine"} << int(A::Run) << QStringList{};
    QTest::newRow("file and folder in order")
        << QStringList{"tessarine", "/m/b.flac", "/m/folder/"} << int(A::Run)
        << QStringList{"/m/b.flac", "/m/folder"};
    QTest::newRow("relative name")
        << QStringList{"tessarine", "a b.flac"} << int(A::Run) << QStringList{cwd + "/a b.flac"};
    QTest::newRow("dash name after --") << QStringList{"tessarine", "--", "-x.flac"} << int(A::Run)
                                        << QStringList{cwd + "/-x.flac"};
    // Help wins over any file names given with it; the path column is never compared here because
    // paths are checked only for Run.
    QTest::newRow("help") << QStringList{"tessarine", "a.flac", "--help"} << int(A::Help)
                          << QStringList{"/ignored"};
    QTest::newRow("version") << QStringList{"tessarine", "--version"} << int(A::Version)
                             << QStringList{};
    QTest::newRow("-h") << QStringList{"tessarine", "-h"} << int(A::Help) << QStringList{};
    // -v wins over a file name given after it.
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
    // Paths are compared only when the action is Run, so Help, Version and Error rows may hold any
    // paths.
    if (result.action == CommandLine::Action::Run) {
        QCOMPARE(result.paths, paths);
    }
    if (result.action == CommandLine::Action::Error) {
        // Only one Error row exists, so the fixed text covers every row that reaches here.
        QCOMPARE(result.errorText, QString("tessarine: unknown option '--frobnicate'"));
    }
}

// The options of --convert: valid values, the forms they take, and the refusal
// of each bad one with its message.
void TestCommandLine::convertOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QString>("output");
    // Empty flags mean none of beside, keep tree, skip existing or a VBR level was set.
    QTest::addColumn<QString>("flags"); // b(eside) k(eep tree) s(kip existing) vN (--vbr N)
    QTest::addColumn<int>("jobs");
    // For accepted rows, kbps 0, an empty output and jobs 0 mean the option was not given.
    QTest::addColumn<QString>("error"); // empty: accepted
    const QString cwd = QDir::currentPath();
    // The eighteen bitrates --bitrate accepts, in the order each refusal message lists them.
    const QString choices =
        "320, 256, 224, 192, 160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8";
    QTest::newRow("nothing but a file") << QStringList{"--convert", "a.flac"} << 0 << ""
                                        << "" << 0 << "";
    // A relative --output such as "out" is made absolute from the current folder.
    QTest::newRow("every option") << QStringList{"--convert",       "--bitrate", "192",
                                                 "--output",        "out",       "--keep-tree",
                                                 "--skip-existing", "--jobs",    "3",
                                                 "a.flac"}
                                  << 192 << cwd + "/out"
                                  << "ks" << 3 << "";
    // The bitrate may be written as the combo box shows it, with " kbps" and in any case.
    QTest::newRow("bitrate as the box shows it")
        << QStringList{"--convert", "--bitrate", "192 kbps", "a.flac"} << 192 << ""
        << "" << 0 << "";
    QTest::newRow("bitrate=, upper case kbps")
        << QStringList{"--convert", "--bitrate=8KBPS", "a.flac"} << 8 << ""
        << "" << 0 << "";
    QTest::newRow("144 is a choice")
        << QStringList{"--convert", "--bitrate", "144", "a.flac"} << 144 << ""
        << "" << 0 << "";
    // Options may follow the file names, and "--jobs=1" works like "--jobs 1".
    QTest::newRow("options after the names")
        << QStringList{"--convert", "a.flac", "--beside", "--jobs=1"} << 0 << ""
        << "b" << 1 << "";
    QTest::newRow("vbr 0") << QStringList{"--convert", "--vbr", "0", "a.flac"} << 0 << ""
                           << "v0" << 0 << "";
    QTest::newRow("vbr=9") << QStringList{"--convert", "--vbr=9", "a.flac"} << 0 << ""
                           << "v9" << 0 << "";
    QTest::newRow("vbr 10") << QStringList{"--convert", "--vbr", "10", "a.flac"} << 0 << ""
                            << "" << 0
                            << "tessarine: --vbr '10' is not a number from 0 (best) to 9";
    QTest::newRow("vbr -1") << QStringList{"--convert", "--vbr=-1", "a.flac"} << 0 << ""
                            << "" << 0
                            << "tessarine: --vbr '-1' is not a number from 0 (best) to 9";
    // --vbr and --bitrate are refused together whatever their order.
    QTest::newRow("vbr and bitrate")
        << QStringList{"--convert", "--vbr", "2", "--bitrate", "192", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --bitrate and --vbr exclude each other";
    QTest::newRow("bitrate not a choice")
        << QStringList{"--convert", "--bitrate", "999", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --bitrate '999' is not one of the bitrates (kbps): " + choices;
    // 0 is refused like any other value outside the list.
    QTest::newRow("bitrate 0") << QStringList{"--convert", "--bitrate", "0", "a.flac"} << 0 << ""
                               << "" << 0
                               << "tessarine: --bitrate '0' is not one of the bitrates (kbps): " +
                                      choices;
    QTest::newRow("bitrate in words")
        << QStringList{"--convert", "--bitrate", "high", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --bitrate 'high' is not one of the bitrates (kbps): " + choices;
    // A --bitrate at the very end, with nothing after it, gets its own message.
    QTest::newRow("bitrate without value")
        << QStringList{"--convert", "a.flac", "--bitrate"} << 0 << ""
        << "" << 0 << "tessarine: --bitrate needs a value";
    QTest::newRow("jobs 0") << QStringList{"--convert", "--jobs", "0", "a.flac"} << 0 << ""
                            << "" << 0 << "tessarine: --jobs '0' is not a number from 1 to 256";
    // 256 is the largest --jobs accepted; 257 is refused.
    QTest::newRow("jobs 256, the most")
        << QStringList{"--convert", "--jobs", "256", "a.flac"} << 0 << ""
        << "" << 256 << "";
    QTest::newRow("jobs 257") << QStringList{"--convert", "--jobs=257", "a.flac"} << 0 << ""
                              << "" << 0 << "tessarine: --jobs '257' is not a number from 1 to 256";
    QTest::newRow("jobs not a number")
        << QStringList{"--convert", "--jobs", "two", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --jobs 'two' is not a number from 1 to 256";
    // --beside writes next to each source, so it cannot be combined with --output or --keep-tree.
    QTest::newRow("beside and output")
        << QStringList{"--convert", "--beside", "--output", "o", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --beside and --output exclude each other";
    QTest::newRow("beside and keep tree")
        << QStringList{"--convert", "--beside", "--keep-tree", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --keep-tree needs an output folder, not --beside";
    QTest::newRow("no file") << QStringList{"--convert", "--bitrate", "128"} << 0 << ""
                             << "" << 0 << "tessarine: --convert needs at least one FILE or FOLDER";
    // A convert option without --convert is refused.
    QTest::newRow("option without --convert")
        << QStringList{"--bitrate", "128", "a.flac"} << 0 << ""
        << "" << 0 << "tessarine: --bitrate works only with --convert";
}

void TestCommandLine::convertOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kbps);
    QFETCH(QString, output);
    QFETCH(QString, flags);
    QFETCH(int, jobs);
    QFETCH(QString, error);
    // The program name is put in front here so the rows list only what follows it.
    const CommandLine result = CommandLine::parse(QStringList{"tessarine"} + arguments);
    if (!error.isEmpty()) {
        QCOMPARE(int(result.action), int(CommandLine::Action::Error));
        QCOMPARE(result.errorText, error);
        return;
    }
    QCOMPARE(int(result.action), int(CommandLine::Action::Convert));
    // Every accepted row names the one file a.flac, given relative.
    QCOMPARE(result.paths, QStringList{QDir::currentPath() + "/a.flac"});
    QCOMPARE(result.convert.kbps, kbps);
    QCOMPARE(result.convert.outputFolder, output);
    QCOMPARE(result.convert.beside, flags.contains('b'));
    QCOMPARE(result.convert.keepTree, flags.contains('k'));
    QCOMPARE(result.convert.skipExisting, flags.contains('s'));
    QCOMPARE(result.convert.jobs, jobs);
    const qsizetype v = flags.indexOf('v');
    // Without a v in flags the parsed vbr must be -1; otherwise the single digit after v is
    // expected, so only levels 0 to 9 can be written this way.
    QCOMPARE(result.convert.vbr, v < 0 ? -1 : flags.mid(v + 1, 1).toInt());
}

void TestCommandLine::programAnswers_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutStart");
    QTest::addColumn<QString>("stderrStart");
    QTest::newRow("help") << "--help" << 0 << "Usage: tessarine [FILE|FOLDER]..."
                          << "";
    // TESSARINE_VERSION is a string macro joined at compile time, so this row checks whatever
    // version the build defines.
    QTest::newRow("version") << "--version" << 0 << "Tessarine " TESSARINE_VERSION "\n"
                             << "";
    QTest::newRow("unknown")
        << "--bogus" << 2 << ""
        << "tessarine: unknown option '--bogus'\nTry 'tessarine --help' for more information.\n";
    // Help's second usage line names the --convert form that works without a window.
    QTest::newRow("help names the conversion without a window")
        << "--help" << 0 << "Usage: tessarine [FILE|FOLDER]...\n       tessarine --convert"
        << "";
    // Usage errors exit with 2, help and version with 0.
    QTest::newRow("convert usage error")
        << "--convert --bitrate 999 a.flac" << 2 << ""
        << "tessarine: --bitrate '999' is not one of the bitrates (kbps): 320, 256, 224, 192, "
           "160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8\nTry 'tessarine --help' for "
           "more information.\n";
    QTest::newRow("convert without files")
        << "--convert" << 2 << ""
        << "tessarine: --convert needs at least one FILE or FOLDER\nTry 'tessarine --help' for "
           "more information.\n";
}

void TestCommandLine::programAnswers() {
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutStart);
    QFETCH(QString, stderrStart);
    // These answers need no window, and leave nothing in the user's folders.
    const QTemporaryDir world;
    QVERIFY(world.isValid());
    PrivateRun::Options options;
    options.timeoutMs = 20000;
    // The option text is split on blanks, so no single argument in these rows can itself contain a
    // blank.
    const ProgramRun r = PrivateRun::run(world.path(), option.split(' '), options);
    // On a wrong exit code, both output streams are shown to explain the failure.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.both()));
    const QString& out = r.out;
    const QString& err = r.err;
    // An empty expectation means nothing at all was printed there.
    QVERIFY2(stdoutStart.isEmpty() ? out.isEmpty() : out.startsWith(stdoutStart), qPrintable(out));
    QVERIFY2(stderrStart.isEmpty() ? err.isEmpty() : err.startsWith(stderrStart), qPrintable(err));
    if (exitCode == 2) {
        // A slip is named in one line and the hint follows; the usage is not repeated.
        QCOMPARE(err, stderrStart);
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"

// The installed program: the install layout, the menu entry and metainfo, and
// an installed copy that finds the sample files beside itself.
#include "common/SettingsStore.h"
#include "filelist/Scrambler.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Result of one child process: its exit code, or -1 when it timed out or did not exit normally,
// and its standard output and error read as one text.
struct Run {
    int exitCode;
    QString output;
};

// Runs a program to its end with the given environment and merges its two output channels, so a
// failure message can show both. It waits at most 300000 ms (five minutes); a timeout gives -1
// with "did not finish". A crash also gives -1, so a caller that checks for 0 rejects both.
Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) {
        return {-1, "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Gives the first file below root whose name matches the pattern, searching every subfolder, or an
// empty string when none matches. When several match, the iterator's order decides which one is
// returned.
QString findUnder(const QString& root, const QString& namePattern) {
    QDirIterator it(root, {namePattern}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace

class TestInstalledProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layout();
    void menuEntryAndMetainfoValidate();
    void installedProgramFindsItsSamples();

private:
    // Staging folder given to the install as DESTDIR. It holds the installed files for every test
    // function and is deleted with the test object.
    QTemporaryDir dest;
    QString programFolder;
};

// Installs the built program into the staging folder. The prefix stays /opt/tessarine, so any path
// written into the install names the final place, while DESTDIR puts the files under
// dest/opt/tessarine. Every later test function depends on this step.
void TestInstalledProgram::initTestCase() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", dest.path());
    // CMAKE_COMMAND and TESSARINE_BUILD_DIR are macros supplied by the build.
    const Run install =
        run(CMAKE_COMMAND, {"--install", TESSARINE_BUILD_DIR, "--prefix", "/opt/tessarine"}, env);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    programFolder = dest.path() + "/opt/tessarine";
}

void TestInstalledProgram::layout() {
    for (const char* name : {"tessarine", "HAND-M.CUR", "drag.ico"}) {
        QVERIFY2(QFileInfo(programFolder + "/" + name).isFile(), qPrintable(name));
    }
    QVERIFY(QFileInfo(programFolder + "/tessarine").isExecutable());
    // The samples must be installed in a Samples folder beside the program;
    // installedProgramFindsItsSamples expects two or more of them.
    const QStringList samples = QDir(programFolder + "/Samples").entryList({"*.flac"});
    QVERIFY(samples.size() >= 2);
    // The launcher is looked for two folders above the menu entry's folder. For example
    // dest/usr/share/applications/x.desktop leads to
    // dest/usr/share/applications/../../bin/tessarine, which is dest/usr/bin/tessarine.
    QFileInfo launcher(QFileInfo(findUnder(dest.path() + "/usr", "*.desktop")).path() +
                       "/../../bin/tessarine");
    QVERIFY2(launcher.isSymLink(), qPrintable(launcher.filePath()));
    // The link's target is the final install path, not the staging copy, so it only resolves once
    // the package is in place.
    QCOMPARE(launcher.symLinkTarget(), QString("/opt/tessarine/tessarine"));
    QVERIFY(!findUnder(dest.path() + "/usr", "tessarine.png").isEmpty());
    QVERIFY(!findUnder(dest.path() + "/usr", "tessarine.1.gz").isEmpty());
}

void TestInstalledProgram::menuEntryAndMetainfoValidate() {
    const QString desktop = findUnder(dest.path() + "/usr", "*.desktop");
    const QString metainfo = findUnder(dest.path() + "/usr", "*.metainfo.xml");
    QVERIFY(!desktop.isEmpty());
    QVERIFY(!metainfo.isEmpty());

    const Run entry = run("desktop-file-validate", {desktop});
    // The validator must also print nothing: hints that still exit with 0 fail the test as well.
    QVERIFY2(entry.exitCode == 0 && entry.output.trimmed().isEmpty(), qPrintable(entry.output));
    const Run meta = run("appstreamcli", {"validate", "--no-net", metainfo});
    QVERIFY2(meta.exitCode == 0, qPrintable(meta.output));
    // appstreamcli can exit with 0 and still report problems. Lines that begin with E: or W: are
    // errors and warnings, and any one of them fails the test.
    QVERIFY2(
        !meta.output.contains(QRegularExpression("^[EW]:", QRegularExpression::MultilineOption)),
        qPrintable(meta.output));

    QFile entryFile(desktop);
    QVERIFY(entryFile.open(QIODevice::ReadOnly));
    // The file's lines are compared whole, so extra spaces or other values on these keys fail the
    // test.
    const QStringList lines = QString::fromUtf8(entryFile.readAll()).split('\n');
    QVERIFY(lines.contains("Name=Tessarine"));
    QVERIFY(lines.contains("Exec=tessarine %F"));
    // Audio types only: claiming folders would make the program the default
    // for opening folders where no file manager is installed.
    QVERIFY(lines.contains("MimeType=audio/flac;audio/x-flac;"));
}

// HOME and XDG_CONFIG_HOME point into a fresh folder, so the program starts with no settings and
// cannot touch the real ones. The offscreen platform lets it run without a display.
void TestInstalledProgram::installedProgramFindsItsSamples() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(programFolder + "/tessarine", {});
    QVERIFY(program.waitForStarted());

    const QString ini = home.path() + "/config/Velmora/Velmora.ini";
    // Polls for up to 20 s until the settings file holds the output folder key, which is taken as
    // the sign that the first settings are written. QSettings writes a space in an ini key as %20.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(ini).exists() &&
            [&] {
                QFile f(ini);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("Output%20Folder=");
            }(),
        20000);
    // The program is only started to make it write its settings. It is killed and then reaped
    // before its file is read.
    program.kill();
    program.waitForFinished();

    // Points this process's QSettings at the same folder, so SettingsStore reads the file the
    // program just wrote.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/config");
    // The Snapshot value is stored scrambled with SampleKey. Unscrambled, it is a list of paths
    // separated by '|'.
    const QString plain =
        Scrambler::UnscrambleText(SettingsStore::Read("Snapshot", ""), Scrambler::SampleKey);
    const QStringList stored = plain.split('|');
    QVERIFY(stored.size() >= 2);
    for (const QString& path : stored) {
        // Each remembered path must lie in the installed Samples folder and exist there, which
        // proves the installed copy found the samples beside itself.
        QVERIFY2(path.startsWith(programFolder + "/Samples/"), qPrintable(path));
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(TestInstalledProgram)
#include "test_installed_program.moc"

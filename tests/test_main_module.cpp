// Path and file operations of the Main module.
#include "support/TestEnvironment.h"
#include "system/AppError.h"
#include "system/MainModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Main;

// Checks the Main path helpers, including their limits and failures, and the file helpers against
// real files in temporary folders.
class TestMainModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathOperations_data();
    void pathOperations();
    void positionsBeyond16BitsOverflow();
    void existenceTestsSwallowFailures();
    void deleteFileQuietly();
    void writeBytesKeepsLongerTail();
    void writeBytesFailureReachesCaller();
    void desktopFolderEndsWithSeparator();
};

// Each row names the helper to call, its input and its exact expected result. pathOperations picks
// the helper by its name.
void TestMainModule::pathOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("FolderPart file in folder") << "FolderPart"
                                               << "/Music/a.flac"
                                               << "/Music/";
    QTest::newRow("FolderPart bare name") << "FolderPart"
                                          << "a.flac"
                                          << "";
    QTest::newRow("FolderPart root") << "FolderPart"
                                     << "/"
                                     << "/";
    // A path that starts with two separators keeps both of them in its folder part.
    QTest::newRow("FolderPart network share") << "FolderPart"
                                              << "//srv/share/a.flac"
                                              << "//srv/share/";
    QTest::newRow("FileNamePart file in folder") << "FileNamePart"
                                                 << "/Music/a.flac"
                                                 << "a.flac";
    QTest::newRow("FileNamePart bare name") << "FileNamePart"
                                            << "a.flac"
                                            << "a.flac";
    // A path that ends in a separator has an empty file name.
    QTest::newRow("FileNamePart trailing separator") << "FileNamePart"
                                                     << "/Music/"
                                                     << "";
    QTest::newRow("NameWithoutExtension inner dot") << "NameWithoutExtension"
                                                    << "a.b.flac"
                                                    << "a.b";
    // A dot at the very start is not taken as the start of an extension, so the name stays whole.
    QTest::newRow("NameWithoutExtension leading dot only") << "NameWithoutExtension"
                                                           << ".flac"
                                                           << ".flac";
    QTest::newRow("NameWithoutExtension no dot") << "NameWithoutExtension"
                                                 << "song"
                                                 << "song";
    // A trailing dot counts as an empty extension and is removed along with the dot.
    QTest::newRow("NameWithoutExtension trailing dot") << "NameWithoutExtension"
                                                       << "song."
                                                       << "song";
    QTest::newRow("NameWithoutExtension empty") << "NameWithoutExtension"
                                                << ""
                                                << "";
    // The rows use '/' as the separator. Inside a path each pair of separators becomes one in a
    // single pass, so three or four become two. A leading run collapses fully to one, as the
    // leading rows show.
    QTest::newRow("Normalize doubled") << "NormalizeBackslashes"
                                       << "/Music//a.mp3"
                                       << "/Music/a.mp3";
    QTest::newRow("Normalize three becomes two") << "NormalizeBackslashes"
                                                 << "x:///a"
                                                 << "x://a";
    QTest::newRow("Normalize four becomes two") << "NormalizeBackslashes"
                                                << "a////b"
                                                << "a//b";
    // Unlike FolderPart, normalising does not keep a network share's two leading separators.
    QTest::newRow("Normalize leading two") << "NormalizeBackslashes"
                                           << "//srv//share/a"
                                           << "/srv/share/a";
    QTest::newRow("Normalize leading three") << "NormalizeBackslashes"
                                             << "///srv/a"
                                             << "/srv/a";
    QTest::newRow("Normalize leading one") << "NormalizeBackslashes"
                                           << "/x//y"
                                           << "/x/y";
    QTest::newRow("Normalize empty") << "NormalizeBackslashes"
                                     << ""
                                     << "";
    QTest::newRow("Normalize lone separator") << "NormalizeBackslashes"
                                              << "/"
                                              << "/";
    QTest::newRow("Normalize root join") << "NormalizeBackslashes"
                                         << "//a.flac"
                                         << "/a.flac";
    // A path made only of separators counts as a leading run and ends as one separator.
    QTest::newRow("Normalize only separators") << "NormalizeBackslashes"
                                               << "////"
                                               << "/";
}

// Unknown operation names fall through to NormalizeBackslashes. A misspelt operation name would
// therefore test that helper instead.
void TestMainModule::pathOperations() {
    QFETCH(QString, operation);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // A copy taken before the operation: the operation must leave its input as it was.
    const QString original = input; // NOLINT(performance-unnecessary-copy-initialization)
    QString actual;
    if (operation == "FolderPart") {
        actual = FolderPart(input);
    } else if (operation == "FileNamePart") {
        actual = FileNamePart(input);
    } else if (operation == "NameWithoutExtension") {
        actual = NameWithoutExtension(input);
    } else {
        actual = NormalizeBackslashes(input);
    }
    QCOMPARE(actual, expected);
    // The input must be unchanged after the call, so a helper that edits its argument in place
    // fails here.
    QCOMPARE(input, original);
}

void TestMainModule::positionsBeyond16BitsOverflow() {
    // The separator lands at index 40000, which is past 32767, the largest position a signed
    // 16-bit value can hold.
    const QString longFolder = QString(40000, QLatin1Char('a')) + "/b.flac";
    try {
        FolderPart(longFolder);
        QFAIL("FolderPart accepted a separator beyond position 32767");
    } catch (const AppError& e) {
        // Only the Overflow number is accepted: any other AppError fails the comparison.
        QCOMPARE(e.number(), ErrNo::Overflow);
    }
    // The extension's dot at index 40000 overflows the same way.
    QVERIFY_THROWS_EXCEPTION(AppError, NameWithoutExtension(QString(40000, 'a') + ".flac"));
    // Below the limit both work.
    QCOMPARE(FolderPart(QString(100, 'a') + "/b"), QString(100, 'a') + "/");
}

void TestMainModule::existenceTestsSwallowFailures() {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.flac");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    // PathExists accepts folders as well as files.
    QVERIFY(PathExists(file));
    QVERIFY(PathExists(dir.path()));
    QVERIFY(!PathExists(dir.filePath("missing.flac")));
    QVERIFY(!PathExists(""));
    // An empty path and a name with an embedded NUL both give false instead of an error.
    QVERIFY(!PathExists(QString("bad") + QChar(0) + "name"));

    // IsFolder is false for plain files, missing paths and empty paths.
    QVERIFY(IsFolder(dir.path()));
    QVERIFY(!IsFolder(file));
    QVERIFY(!IsFolder(dir.filePath("missing")));
    QVERIFY(!IsFolder(""));
}

void TestMainModule::deleteFileQuietly() {
    QTemporaryDir dir;
    const QString file = dir.filePath("old.mp3");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    // Deletes an existing file. A missing path, an empty path and a folder are all ignored without
    // an error, and a folder is left in place.
    DeleteFileQuietly(file);
    QVERIFY(!QFile::exists(file));
    DeleteFileQuietly(file); // missing: nothing happens
    DeleteFileQuietly("");
    const QString sub = dir.filePath("folder");
    QVERIFY(QDir().mkdir(sub));
    DeleteFileQuietly(sub); // a folder is not removed
    QVERIFY(QFileInfo(sub).isDir());
}

void TestMainModule::writeBytesKeepsLongerTail() {
    QTemporaryDir dir;
    const QString file = dir.filePath("tool");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20, 'o'));
    f.close();

    // WriteBytesToFile does not truncate. Writing 10 bytes over 20 replaces the first 10 and keeps
    // the last 10.
    WriteBytesToFile(QByteArray(10, 'n'), file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(10, 'n') + QByteArray(10, 'o'));
    f.close();

    const QString fresh = dir.filePath("fresh");
    // Bytes such as NUL and 0xff are written as they are, and a missing file is created.
    WriteBytesToFile(QByteArray("\x00\x01\xff", 3), fresh);
    QFile g(fresh);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), QByteArray("\x00\x01\xff", 3));
}

void TestMainModule::writeBytesFailureReachesCaller() {
    QTemporaryDir dir;
    try {
        // A parent folder that does not exist is reported as PathNotFound.
        WriteBytesToFile("x", dir.filePath("no/such/folder/file"));
        QFAIL("writing into a missing folder did not fail");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), ErrNo::PathNotFound);
    }
    // Writing to a path that is a folder also throws; its error number is not checked.
    QVERIFY_THROWS_EXCEPTION(AppError, WriteBytesToFile("x", dir.path()));
}

void TestMainModule::desktopFolderEndsWithSeparator() {
    TestEnvironment env;
    // SpecialFolderPath returns a fixed 512-character buffer, not a trimmed path, and this holds
    // whether or not the folder exists.
    const QString buffer = SpecialFolderPath(DesktopFolderId);
    QCOMPARE(buffer.size(), 512);
    QCOMPARE(DesktopFolder(), env.desktop() + "/");
    // An unknown folder id gives an empty string.
    QCOMPARE(SpecialFolderPath(99), QString());

    // An account without a desktop folder: the home folder stands in.
    QVERIFY(QDir(env.desktop()).removeRecursively());
    // With the desktop folder gone, DesktopFolder falls back to the home folder below the test
    // environment's root, still ending in a separator.
    QCOMPARE(DesktopFolder(), env.root() + "/home/");
    QCOMPARE(SpecialFolderPath(DesktopFolderId).size(), 512);
}

QTEST_GUILESS_MAIN(TestMainModule)
#include "test_main_module.moc"

// Files and folders dropped onto the file list.
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "support/TestEnvironment.h"
#include "support/TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds drag data with one local-file URL per path, in the given order; the caller keeps the
// returned pointer alive only for the drop call by using .get() in that expression.
std::unique_ptr<QMimeData> filesData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(urls);
    return data;
}

} // namespace

class TestDropIntake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a fresh environment and works under its "d" subfolder, created here so
    // makeTree can fill it.
    void init() {
        env = std::make_unique<TestEnvironment>();
        root = env->root() + "/d";
        QVERIFY(QDir().mkpath(root));
    }
    // XDG_DATA_HOME is set by dropsAppendInDropOrder; unsetting it here keeps it from reaching the
    // next test, before the environment is torn down.
    void cleanup() {
        qunsetenv("XDG_DATA_HOME");
        env.reset();
    }

    void onlyLocalFilesAreWelcome_data();
    void onlyLocalFilesAreWelcome();
    void refusedDataAddsNothing();
    void droppedFolderGivesEveryFileOfTree();
    void dropsAppendInDropOrder_data();
    void dropsAppendInDropOrder();
    void vanishedPathIsSkipped();

private:
    // Rebuilt in init and released in cleanup, so no files or prompts survive between tests.
    std::unique_ptr<TestEnvironment> env;
    QString root;
};

// `kind` names what the drag data holds; `welcome` is whether the drag-over handler accepts it.
void TestDropIntake::onlyLocalFilesAreWelcome_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("welcome");
    QTest::newRow("text only") << "text" << false;
    QTest::newRow("no data") << "null" << false;
    QTest::newRow("web address") << "web" << false;
    QTest::newRow("local file") << "file" << true;
    QTest::newRow("local folder") << "folder" << true;
    // Text next to a local file URL is still welcome: the URL decides.
    QTest::newRow("text and a local file") << "textfile" << true;
}

void TestDropIntake::onlyLocalFilesAreWelcome() {
    QFETCH(QString, kind);
    QFETCH(bool, welcome);
    // A file and a folder F, so both the "file" and "folder" kinds point at things that exist.
    makeTree(root, {"a.flac", "F/"});
    QMimeData data;
    // The kind checks overlap on purpose: "textfile" matches both startsWith("text") and
    // endsWith("file"), so it gets text and a file URL, while "folder" does not end in "file" and
    // gets only the folder URL.
    if (kind.startsWith("text")) {
        data.setText(root + "/a.flac");
    }
    if (kind == "web") {
        data.setUrls({QUrl("https://example.org/a.flac")});
    }
    if (kind.endsWith("file")) {
        data.setUrls({QUrl::fromLocalFile(root + "/a.flac")});
    }
    if (kind == "folder") {
        data.setUrls({QUrl::fromLocalFile(root + "/F")});
    }
    // The "null" kind hands the handler no data at all, which must be refused rather than
    // dereferenced.
    QCOMPARE(DropIntake::ListView1_OLEDragOver(kind == "null" ? nullptr : &data), welcome);
}

// Text that names an existing folder is still refused, and a drop of it adds nothing.
void TestDropIntake::refusedDataAddsNothing() {
    QMimeData data;
    data.setText(root);
    QTreeWidget list;
    DropIntake::ListView1_OLEDragDrop(&data, &list);
    QCOMPARE(FileList::itemCount(&list), 0);
}

void TestDropIntake::droppedFolderGivesEveryFileOfTree() {
    // The tree mixes a non-FLAC file, a name starting with "~", a dot-file, a subfolder and a file
    // with no extension, to show which ones a folder walk keeps.
    makeTree(root, {"F/a.flac", "F/cover.jpg", "F/~a.flac", "F/sub/b.flac", "F/.hidden.flac",
                    "F/README"});
    // README is made read-only so the walk is shown listing files it may not write.
    QVERIFY(::chmod(QFile::encodeName(root + "/F/README").constData(), 0444) == 0);
    QTreeWidget list;
    DropIntake::ListView1_OLEDragDrop(filesData({root + "/F"}).get(), &list);
    // Every file is kept whatever its extension, except the "~" and dot-named ones; the files of F
    // itself come before those of its subfolder.
    QCOMPARE(listedPaths(list), QStringList({root + "/F/a.flac", root + "/F/cover.jpg",
                                             root + "/F/README", root + "/F/sub/b.flac"}));
    // A folder walk shows no prompts.
    QVERIFY(env->prompts.shown.isEmpty());
}

void TestDropIntake::dropsAppendInDropOrder_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("expected");
    // A dropped folder is expanded in place, between the files dropped before and after it.
    QTest::newRow("file, folder, file")
        << QStringList{"/one.mp3", "/F", "/two.wav"}
        << QStringList{"/one.mp3", "/F/x.flac", "/F/G/y.flac", "/two.wav"};
    QTest::newRow("folder then file")
        << QStringList{"/F", "/one.mp3"} << QStringList{"/F/x.flac", "/F/G/y.flac", "/one.mp3"};
    // G sits inside F, but only G is dropped, so y.flac is listed once; each dropped folder
    // contributes only its own tree.
    QTest::newRow("two folders, each tree once")
        << QStringList{"/F/G", "/H"} << QStringList{"/F/G/y.flac", "/H/z.flac"};
    // Files dropped directly are never filtered: a repeat is listed twice and a dot-file is kept,
    // unlike inside a walked folder.
    QTest::newRow("a listed file again and a hidden file as given")
        << QStringList{"/one.mp3", "/one.mp3", "/.hidden.flac"}
        << QStringList{"/one.mp3", "/one.mp3", "/.hidden.flac"};
    // A link to a file is listed by the link's own path, not its target's.
    QTest::newRow("a link to a file is not followed")
        << QStringList{"/link.mp3"} << QStringList{"/link.mp3"};
    // A dropped link to a folder is walked, and its files are listed under the link's path.
    QTest::newRow("a dropped link to a folder is walked")
        << QStringList{"/linkF"} << QStringList{"/linkF/x.flac", "/linkF/G/y.flac"};
    // The user's trash (XDG_DATA_HOME is data/ here) is left out of a dropped tree.
    QTest::newRow("a dropped tree without its trash")
        << QStringList{"/data"} << QStringList{"/data/keep.flac", "/data/Music/m.flac"};
    // Dropping the trash folder itself adds none of its files.
    QTest::newRow("a dropped trash folder adds none of its files")
        << QStringList{"/data/Trash"} << QStringList{};
}

void TestDropIntake::dropsAppendInDropOrder() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    // Set before the tree is built and the drop is made, so the trash under data/ is the user's
    // trash for this drop; cleanup unsets it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    makeTree(root, {"one.mp3", "two.wav", ".hidden.flac", "F/x.flac", "F/G/y.flac", "H/z.flac",
                    "data/keep.flac", "data/Music/m.flac", "data/Trash/files/deleted.flac",
                    "data/Trash/info/deleted.flac.trashinfo"});
    // Link targets are relative, so they resolve inside root wherever the test runs.
    QVERIFY(::symlink("one.mp3", QFile::encodeName(root + "/link.mp3").constData()) == 0);
    QVERIFY(::symlink("F", QFile::encodeName(root + "/linkF").constData()) == 0);
    QStringList paths;
    // Table paths are written relative to root with a leading slash and joined here.
    for (const QString& p : dropped) {
        paths.append(root + p);
    }
    QTreeWidget list;
    DropIntake::ListView1_OLEDragDrop(filesData(paths).get(), &list);
    QStringList expectedPaths;
    for (const QString& p : expected) {
        expectedPaths.append(root + p);
    }
    QCOMPARE(listedPaths(list), expectedPaths);
}

// Dropped paths that no longer exist, file or folder, are skipped without a prompt, and the rest
// keep their drop order.
void TestDropIntake::vanishedPathIsSkipped() {
    makeTree(root, {"one.mp3", "F/x.flac"});
    QTreeWidget list;
    DropIntake::ListView1_OLEDragDrop(
        filesData({root + "/gone.flac", root + "/one.mp3", root + "/goneFolder", root + "/F"})
            .get(),
        &list);
    QCOMPARE(listedPaths(list), QStringList({root + "/one.mp3", root + "/F/x.flac"}));
    QVERIFY(env->prompts.shown.isEmpty());
}

QTEST_MAIN(TestDropIntake)
#include "test_drop_intake.moc"

// The folder walk, the file search, the attribute stand-ins and the two folder
// buttons, on real temporary trees.
#include "common/ErrorTrap.h"
#include "common/EventPump.h"
#include "common/SettingsStore.h"
#include "filelist/AddFolder.h"
#include "filelist/DropIntake.h"
#include "filelist/FileList.h"
#include "filelist/FolderScan.h"
#include "filelist/FolderScanFiles.h"
#include "filelist/ListWindow.h"
#include "support/TestEnvironment.h"
#include "support/TreeFixture.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/FolderListing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The controls of the main window that the folder buttons use.
class FakeListWindow : public ListWindow {
public:
    int mousePointer() const override { return pointer; }
    // Every shape is also appended, so a test can check that the busy pointer was set and later
    // put back, in that order.
    void setMousePointer(int shape) override {
        pointer = shape;
        pointerHistory.append(shape);
    }
    // There is no real window here, so anything the buttons parent to the owner gets null.
    QWidget* ownerWidget() override { return nullptr; }
    QTreeWidget* fileList() override { return &list; }
    // Every text the output-folder button sets is kept: an empty list means no pick was made, one
    // entry means one was.
    void setOutputFolderText(const QString& text) override { outputFolderTexts.append(text); }

    // Starts as the arrow, so a button that never sets the pointer leaves pointerHistory empty.
    int pointer = PointerShape::Arrow;
    QList<int> pointerHistory;
    QStringList outputFolderTexts;
    // The list the folder scan fills; listedPaths reads it back.
    QTreeWidget list;
};

// Makes a folder from raw bytes, so names with control characters or bytes that do not decode
// reach the disk exactly as a row gives them; on failure QVERIFY2 shows the path and returns from
// this helper only.
void makeFolderRaw(const QByteArray& path) {
    QVERIFY2(::mkdir(path.constData(), 0755) == 0, path.constData());
}

// Cuts the root prefix so expectations can be written as "/S/A/": root "/tmp/x/t" and path
// "/tmp/x/t/S/" give "/S/". A path outside root passes unchanged, so a mismatch shows it in full.
QStringList relativeTo(const QString& root, const QStringList& paths) {
    QStringList relative;
    for (const QString& path : paths) {
        relative.append(path.startsWith(root) ? path.mid(root.size()) : path);
    }
    return relative;
}

// Effective user 0 ignores permission bits, so the tests that chmod a folder to 0 would list it
// anyway; they skip instead.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace

class TestAddFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh environment per case gives each case its own temporary home and empty settings. The
    // trees go under the t subfolder, leaving env->root() free for the home, data, link and x
    // entries that trashFolders makes beside it.
    void init() {
        env = std::make_unique<TestEnvironment>();
        root = env->root() + "/t";
        QVERIFY(QDir().mkpath(root));
    }
    // XDG_DATA_HOME is set by some cases and must not reach the next; resetting env here
    // uninstalls its prompts before the next init installs new ones.
    void cleanup() {
        qunsetenv("XDG_DATA_HOME");
        env.reset();
    }

    // Each case with a _data twin runs once for every row that twin adds.
    void attributeValues_data();
    void attributeValues();
    void attributesOfMissingPathFail();
    void rootFolderTest();
    void subfolderListingSortedWithAttributes();
    void subfolderListingFailures();
    void subfolderListingRefusedWithoutPermission();

    void walkIsBreadthFirst_data();
    void walkIsBreadthFirst();
    void walkLeavesOutUnsafeNames_data();
    void walkLeavesOutUnsafeNames();
    void walkNeverFollowsLinks_data();
    void walkNeverFollowsLinks();
    void walkDropsRefusedAndVanishedFolders_data();
    void walkDropsRefusedAndVanishedFolders();
    void walkDropsFolderDeletedMidWalk();
    void walkDropsUnreadableFolder();
    void walkStopsListingAtPathLimit();
    void walkListsAFolderOnlyBelowThePathLimit_data();
    void walkListsAFolderOnlyBelowThePathLimit();
    void walkOfDirectSubfoldersOnly();
    void walkOfLargeTree();
    void walkLetsWindowEventsRun();
    void trashFolders_data();
    void trashFolders();
    void admissionTest_data();
    void admissionTest();
    void unsafeNames_data();
    void unsafeNames();

    void listFilesInFolder_data();
    void listFilesInFolder();
    void largeFolderIsListedWithEventsServed();
    void sortInStepsKeepsTheListingOrder();
    void filesOfALargeFolderAreHandedOnWithEventsServed();
    void largeFolderTellsItsCountWhileListed();
    void existingFile_data();
    void existingFile();

    void browseForFolder_data();
    void browseForFolder();
    void scanAddsFlacFilesOfFolder();
    void scanSkipsOnlyRegularHiddenFiles();
    void scanAddsFoldersLevelByLevel();
    void scanOfHomeSkipsTheTrash();
    void failedSettingsWritesAreReported();
    void scanCancelledKeepsLastFolder();
    void outputFolderPick_data();
    void outputFolderPick();
    void outputFolderPickCancelled();

private:
    // Made in init and destroyed in cleanup, so nothing in it outlives one case.
    std::unique_ptr<TestEnvironment> env;
    // The t subfolder of the environment's temporary folder.
    QString root;
};

// ---- attributes and listing -------------------------------------------------

void TestAddFolder::attributeValues_data() {
    // Rows read as sums: a plain file is 32, a folder 16, a link 1024, plus 16 when its target is
    // a folder; a leading dot adds 2 and a read-only mode adds 1. A named pipe is 4.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::newRow("regular file") << "file"
                                  << "a.flac" << 32;
    QTest::newRow("hidden file") << "file"
                                 << ".a.flac" << 34;
    QTest::newRow("read-only file") << "readonly"
                                    << "a.flac" << 33;
    QTest::newRow("hidden read-only file") << "readonly"
                                           << ".a.flac" << 35;
    QTest::newRow("folder") << "folder"
                            << "A" << 16;
    QTest::newRow("hidden folder") << "folder"
                                   << ".A" << 18;
    QTest::newRow("read-only folder") << "readonlyfolder"
                                      << "A" << 17;
    QTest::newRow("link to folder") << "folderlink"
                                    << "L" << 1040;
    QTest::newRow("hidden link to folder") << "folderlink"
                                           << ".L" << 1042;
    QTest::newRow("link to file") << "filelink"
                                  << "L" << 1024;
    QTest::newRow("broken link") << "brokenlink"
                                 << "L" << 1024;
    QTest::newRow("named pipe") << "fifo"
                                << "p" << 4;
}

void TestAddFolder::attributeValues() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, expected);
    const QString path = root + '/' + name;
    const QByteArray raw = QFile::encodeName(path);
    // Both targets exist for every row, so the link rows have something to point to; the relative
    // targets resolve from root, the folder the links sit in.
    makeTree(root, {"target/", "target.txt"});
    if (kind == "file" || kind == "readonly") {
        makeTree(root, {name});
        if (kind == "readonly") {
            // 0444 clears every write bit, which is what the read-only rows count on.
            QVERIFY(::chmod(raw.constData(), 0444) == 0);
        }
    } else if (kind == "folder" || kind == "readonlyfolder") {
        makeTree(root, {name + '/'});
        if (kind == "readonlyfolder") {
            // 0555 keeps the folder listable but not writable; the 0755 at the end restores it so
            // the temporary folder can be removed.
            QVERIFY(::chmod(raw.constData(), 0555) == 0);
        }
    } else if (kind == "folderlink") {
        QVERIFY(::symlink("target", raw.constData()) == 0);
    } else if (kind == "filelink") {
        QVERIFY(::symlink("target.txt", raw.constData()) == 0);
    } else if (kind == "brokenlink") {
        QVERIFY(::symlink("nowhere", raw.constData()) == 0);
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(raw.constData(), 0644) == 0);
    }
    // Symbolic links are made with relative targets, so "target" and "target.txt" resolve inside
    // root.
    QCOMPARE(Platform::FileAttributes(path), expected);
    // A trailing '/' reads the entry itself, not a link's target.
    if (kind.contains("folder")) {
        QCOMPARE(Platform::FileAttributes(path + '/'), expected);
    }
    ::chmod(raw.constData(), 0755);
}

// A missing path raises AppError instead of returning a value; QFAIL is reached only when nothing
// was thrown.
void TestAddFolder::attributesOfMissingPathFail() {
    try {
        Platform::FileAttributes(root + "/missing");
        QFAIL("no failure for a missing path");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), ErrNo::PathNotFound);
    }
}

// Only paths made of slashes count as root: "/" and "//" pass, while the empty string and "/tmp/"
// do not. The root's attributes must also include Platform::Attr::Directory.
void TestAddFolder::rootFolderTest() {
    QVERIFY(Platform::IsRootFolder("/"));
    QVERIFY(Platform::IsRootFolder("//"));
    QVERIFY(!Platform::IsRootFolder(""));
    QVERIFY(!Platform::IsRootFolder("/tmp/"));
    QCOMPARE(Platform::FileAttributes("/") & Platform::Attr::Directory, 16);
}

// Only folders and links to folders are listed; file.txt, a.flac and the link to a file are left
// out. The order compares upper-cased names, so ".h" (a dot sorts below letters) comes first and
// "b" falls between "A" and "C". Link reports 1040, a folder's 16 plus 1024 for the link.
void TestAddFolder::subfolderListingSortedWithAttributes() {
    makeTree(root, {"b/", "A/", ".h/", "C/", "file.txt", "a.flac"});
    QVERIFY(::symlink("A", QFile::encodeName(root + "/Link").constData()) == 0);
    QVERIFY(::symlink("file.txt", QFile::encodeName(root + "/filelink").constData()) == 0);
    const QList<Platform::SubFolder> subs = Platform::ListSubFolders(root + '/');
    QStringList names;
    QList<int> attributes;
    for (const auto& sub : subs) {
        names.append(sub.name);
        attributes.append(sub.attributes);
    }
    QCOMPARE(names, QStringList({".h", "A", "b", "C", "Link"}));
    QCOMPARE(attributes, QList<int>({18, 16, 16, 16, 1040}));
}

void TestAddFolder::subfolderListingFailures() {
    makeTree(root, {"file.txt"});
    // A missing folder, a file addressed as a folder with its '/' and the empty string all fail
    // with PathNotFound, not with another number.
    const QList<QPair<QString, int>> cases = {{root + "/missing/", ErrNo::PathNotFound},
                                              {root + "/file.txt/", ErrNo::PathNotFound},
                                              {QString(), ErrNo::PathNotFound}};
    // Each case must throw; the QFAIL inside the try runs only when the listing returned normally.
    for (const auto& [folder, number] : cases) {
        try {
            Platform::ListSubFolders(folder);
            QFAIL(qPrintable("no failure listing " + folder));
        } catch (const AppError& e) {
            QCOMPARE(e.number(), number);
        }
    }
}

void TestAddFolder::subfolderListingRefusedWithoutPermission() {
    if (runningAsRoot()) {
        QSKIP("root reads any folder whatever its permissions; the refusal is staged in "
              "walkDropsRefusedAndVanishedFolders instead");
    }
    makeTree(root, {"locked/"});
    // Mode 0 takes read and search permission from the owner too; it is restored after the check
    // so the temporary folder can be removed.
    QVERIFY(::chmod(QFile::encodeName(root + "/locked").constData(), 0) == 0);
    try {
        Platform::ListSubFolders(root + "/locked/");
        QFAIL("listing a folder without read permission succeeded");
    } catch (const AppError& e) {
        QCOMPARE(e.number(), ErrNo::PermissionDenied);
    }
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0755);
}

// ---- the walk -----------------------------------------------------------------

void TestAddFolder::walkIsBreadthFirst_data() {
    // Expectations show the walk order: the start folder, then all of its subfolders in listing
    // order, then their subfolders in turn, so "/S/A/C/" comes after "/S/B/" although it is inside
    // A.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("S with A and B, A with C")
        << QStringList{"S/A/C/", "S/B/"} << QStringList{"/S/", "/S/A/", "/S/B/", "/S/A/C/"};
    // The order is kept per parent: A's children c and D come after all of S's children A, b and
    // C, and within A "c" comes before "D" whatever the case.
    QTest::newRow("listing order ignores case")
        << QStringList{"S/b/", "S/A/D/", "S/A/c/", "S/C/"}
        << QStringList{"/S/", "/S/A/", "/S/b/", "/S/C/", "/S/A/c/", "/S/A/D/"};
    QTest::newRow("hidden folders are walked")
        << QStringList{"S/.hidden/inner/", "S/z/"}
        << QStringList{"/S/", "/S/.hidden/", "/S/z/", "/S/.hidden/inner/"};
    QTest::newRow("four levels") << QStringList{"S/A/B/C/D/", "S/E/"}
                                 << QStringList{"/S/",     "/S/A/",     "/S/E/",
                                                "/S/A/B/", "/S/A/B/C/", "/S/A/B/C/D/"};
    QTest::newRow("no subfolders") << QStringList{"S/x.flac"} << QStringList{"/S/"};
    // Upper-casing decides: "01A" precedes "01_A" because 'A' (0x41) is below '_' (0x5F), digits
    // precede letters, and "Z" (0x5A) precedes "[X]" (0x5B), which precedes "_A".
    QTest::newRow("listing order compares upper-cased names")
        << QStringList{"S/_a/", "S/a/", "S/Z/", "S/[x]/", "S/01_a/", "S/01a/"}
        << QStringList{"/S/", "/S/01a/", "/S/01_a/", "/S/a/", "/S/Z/", "/S/[x]/", "/S/_a/"};
    // The user's trash (here XDG_DATA_HOME is S/data) is skipped with all below it;
    // folders of trash names elsewhere are ordinary folders.
    QTest::newRow("the home trash is skipped")
        << QStringList{"S/data/Trash/files/old/", "S/data/Trash/info/", "S/data/other/"}
        << QStringList{"/S/", "/S/data/", "/S/data/other/"};
    // Only the Trash under XDG_DATA_HOME is skipped; Trash, .Trash and .Trash-1000 inside S are
    // ordinary folders and are walked with their children, since S/x is not the top of a volume.
    QTest::newRow("trash names away from the home trash and a volume's top")
        << QStringList{"S/Trash/files/", "S/x/.Trash-1000/files/", "S/x/.Trash/"}
        << QStringList{"/S/",
                       "/S/Trash/",
                       "/S/x/",
                       "/S/Trash/files/",
                       "/S/x/.Trash/",
                       "/S/x/.Trash-1000/",
                       "/S/x/.Trash-1000/files/"};
}

// XDG_DATA_HOME points at S/data for every row, so the trash row has its home trash inside the
// tree; cleanup unsets it again.
void TestAddFolder::walkIsBreadthFirst() {
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/S/data"));
    makeTree(root, tree);
    QStringList folders{root + "/S/"};
    // Walks in place: folders goes in holding the start folder and comes back with it first,
    // followed by every folder found; true asks for every depth, where false stops after one
    // level.
    AddFolder::GetSubDirectories2016(folders, true);
    QCOMPARE(relativeTo(root, folders), expected);
    // A clean walk reports no errors through the prompts.
    QVERIFY(env->prompts.errors().isEmpty());
}

// Which folder names each walk takes: the window's leaves out control
// characters and "?"; the conversion without a window takes every name that
// decodes.
void TestAddFolder::walkLeavesOutUnsafeNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("walked");          // by the window's walk
    QTest::addColumn<bool>("walkedByConvert"); // by the walk of --convert
    // Two literals keep the 'b' from being read as part of the \x01 hex escape, which would
    // otherwise take it as another hex digit.
    QTest::newRow("control character") << QByteArray("a\x01"
                                                     "b")
                                       << false << true;
    QTest::newRow("tab") << QByteArray("a\tb") << false << true;
    QTest::newRow("newline") << QByteArray("a\nb") << false << true;
    QTest::newRow("ESC and BEL") << QByteArray("a\x1b]0;TITLE\x07") << false << true;
    QTest::newRow("delete") << QByteArray("a\x7f") << false << true;
    // This row decodes to the C1 control named in it, so the window's rule refuses it although it
    // is not an ASCII control.
    QTest::newRow("C1 control U+0085") << QByteArray("a\xc2\x85") << false << true;
    QTest::newRow("question mark") << QByteArray("what?") << false << true;
    // Bytes that do not decode are left out by both walks, so both expectations are false.
    QTest::newRow("undecodable bytes") << QByteArray("a\xff\xfe") << false << false;
    // Letters outside ASCII that decode are taken by both rules.
    QTest::newRow("accented letters") << QByteArray("Beyonc\xc3\xa9") << true << true;
    QTest::newRow("CJK") << QByteArray("\xe9\x9f\xb3\xe6\xa5\xbd") << true << true;
    QTest::newRow("blanks and dots") << QByteArray(" a . b ") << true << true;
}

void TestAddFolder::walkLeavesOutUnsafeNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, walked);
    QFETCH(bool, walkedByConvert);
    // Every folder is made through makeFolderRaw so the row's name lands on disk byte for byte.
    const QByteArray s = QFile::encodeName(root + "/S");
    makeFolderRaw(s);
    makeFolderRaw(s + '/' + name);
    makeFolderRaw(s + '/' + name + "/inner");
    makeFolderRaw(s + "/ok");
    // The walk returns the name as QFile decodes it, so the expectations are built from this
    // decoded form.
    const QString decoded = QFile::decodeName(name);
    // Both results are sorted case-insensitively, so only which folders were collected is
    // compared, not where the odd name falls in the order.
    const auto walk = [&](AddFolder::FolderNames rule) {
        QStringList folders{root + "/S/"};
        // The two null arguments only bridge to the name-rule parameter; the rule is the one thing
        // that differs between the two walks.
        AddFolder::GetSubDirectories2016(folders, true, nullptr, nullptr, rule);
        QStringList actual = relativeTo(root, folders);
        actual.sort(Qt::CaseInsensitive);
        return actual;
    };
    // A taken name brings its inner folder with it; a refused name also hides inner, because the
    // walk never enters it.
    const auto expectedOf = [&](bool taken) {
        QStringList expected =
            taken ? QStringList{"/S/", "/S/" + decoded + '/', "/S/ok/", "/S/" + decoded + "/inner/"}
                  : QStringList{"/S/", "/S/ok/"};
        expected.sort(Qt::CaseInsensitive);
        return expected;
    };
    const QStringList byWindow = walk(AddFolder::FolderNames::WindowRule);
    const QStringList byConvert = walk(AddFolder::FolderNames::EveryDecodableName);
    // Qt cannot delete a name it cannot decode; remove the fixture by its bytes.
    ::rmdir((s + '/' + name + "/inner").constData());
    ::rmdir((s + '/' + name).constData());
    // The comparisons come after the removal by bytes: a failing QCOMPARE returns at once and
    // would otherwise leave folders that Qt cannot delete.
    QCOMPARE(byWindow, expectedOf(walked));
    QCOMPARE(byConvert, expectedOf(walkedByConvert));
}

void TestAddFolder::walkNeverFollowsLinks_data() {
    // One link a row: a walk that followed it would grow one chain, level by
    // level, until the path limit ends it, and fail at once instead of hanging
    // on the many chains that several loops together would make.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    // "." makes S/self point at S itself.
    QTest::newRow("loop to itself") << "S/self"
                                    << ".";
    QTest::newRow("loop to the parent") << "S/A/up"
                                        << "..";
    // Relative to S/B, "../../outside" reaches root/outside, whose deep/ must not appear.
    QTest::newRow("out of the tree") << "S/B/out"
                                     << "../../outside";
}

void TestAddFolder::walkNeverFollowsLinks() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    // outside/deep/ gives the out-of-tree link something below it, which a walk that followed
    // links would add.
    makeTree(root, {"S/A/", "S/B/", "outside/deep/"});
    QVERIFY(::symlink(QFile::encodeName(target).constData(),
                      QFile::encodeName(root + '/' + link).constData()) == 0);
    QStringList folders{root + "/S/"};
    AddFolder::GetSubDirectories2016(folders, true);
    // Every row expects the same result: the real folders A and B, and no link, whatever it points
    // to.
    QCOMPARE(relativeTo(root, folders), QStringList({"/S/", "/S/A/", "/S/B/"}));
}

void TestAddFolder::walkDropsRefusedAndVanishedFolders_data() {
    // failing names the folders whose listing throws number. PermissionDenied and PathNotFound
    // drop the folder with everything below it; any other number keeps the folder, but nothing
    // below it is found.
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("permission denied drops the folder")
        << QStringList{"/S/A/"} << ErrNo::PermissionDenied
        << QStringList{"/S/", "/S/B/", "/S/C/", "/S/B/b1/", "/S/C/c1/"};
    QTest::newRow("two refused siblings")
        << QStringList{"/S/A/", "/S/B/"} << ErrNo::PermissionDenied
        << QStringList{"/S/", "/S/C/", "/S/C/c1/"};
    QTest::newRow("path not found drops the folder")
        << QStringList{"/S/B/"} << ErrNo::PathNotFound
        << QStringList{"/S/", "/S/A/", "/S/C/", "/S/A/a1/", "/S/C/c1/"};
    QTest::newRow("a deeper folder refused")
        << QStringList{"/S/C/c1/"} << ErrNo::PermissionDenied
        << QStringList{"/S/", "/S/A/", "/S/B/", "/S/C/", "/S/A/a1/", "/S/B/b1/"};
    QTest::newRow("other failures keep the folder")
        << QStringList{"/S/A/"} << ErrNo::PathFileAccess
        << QStringList{"/S/", "/S/A/", "/S/B/", "/S/C/", "/S/B/b1/", "/S/C/c1/"};
    // Even the start folder is dropped, leaving an empty list.
    QTest::newRow("start folder refused")
        << QStringList{"/S/"} << ErrNo::PermissionDenied << QStringList{};
}

void TestAddFolder::walkDropsRefusedAndVanishedFolders() {
    QFETCH(QStringList, failing);
    QFETCH(int, number);
    QFETCH(QStringList, expected);
    makeTree(root, {"S/A/a1/", "S/B/b1/", "S/C/c1/"});
    // Throws the row's number for folders in failing, matched by their path below root with the
    // trailing '/', and lists every other folder from disk.
    const auto lister = [&](const QString& folder) -> QList<Platform::SubFolder> {
        if (failing.contains(folder.mid(root.size()))) {
            throw AppError(number);
        }
        return Platform::ListSubFolders(folder);
    };
    QStringList folders{root + "/S/"};
    // WalkSubDirectories takes the lister as a parameter, so refusals and vanished folders can be
    // staged without changing permissions.
    AddFolder::WalkSubDirectories(folders, true, lister);
    QCOMPARE(relativeTo(root, folders), expected);
    // A failed listing is silent: nothing is shown through the prompts.
    QVERIFY2(env->prompts.shown.isEmpty(), "a listing failure showed a message");
}

void TestAddFolder::walkDropsFolderDeletedMidWalk() {
    makeTree(root, {"S/A/a1/", "S/B/b1/"});
    // S/A is deleted after S was listed and just before S/A itself is listed:
    // the real listing then fails with 76.
    QList<int> failures;
    bool removed = false;
    // Deletes S/A just as it is about to be listed, after S's listing has already named it. Any
    // failure number is then recorded and rethrown, so the walk still sees the failure.
    const auto lister = [&](const QString& folder) -> QList<Platform::SubFolder> {
        if (folder == root + "/S/A/") {
            removed = QDir(root + "/S/A").removeRecursively();
        }
        try {
            return Platform::ListSubFolders(folder);
        } catch (const AppError& e) {
            failures.append(e.number());
            throw;
        }
    };
    QStringList folders{root + "/S/"};
    AddFolder::WalkSubDirectories(folders, true, lister);
    QVERIFY(removed);
    // Exactly one failure, PathNotFound for S/A, so no other listing failed, and a1 is gone along
    // with A.
    QCOMPARE(failures, QList<int>{ErrNo::PathNotFound});
    QCOMPARE(relativeTo(root, folders), QStringList({"/S/", "/S/B/", "/S/B/b1/"}));
    QVERIFY(env->prompts.shown.isEmpty());
}

void TestAddFolder::walkDropsUnreadableFolder() {
    if (runningAsRoot()) {
        QSKIP("root reads any folder whatever its permissions; the refusal is staged in "
              "walkDropsRefusedAndVanishedFolders instead");
    }
    makeTree(root, {"S/A/a1/", "S/B/b1/", "S/C/"});
    // A and C get mode 0. Both are restored before the comparisons, so an early return from a
    // failed QCOMPARE cannot leave a tree that the temporary folder cannot remove.
    QVERIFY(::chmod(QFile::encodeName(root + "/S/A").constData(), 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(root + "/S/C").constData(), 0) == 0);
    QStringList folders{root + "/S/"};
    AddFolder::GetSubDirectories2016(folders, true);
    ::chmod(QFile::encodeName(root + "/S/A").constData(), 0755);
    ::chmod(QFile::encodeName(root + "/S/C").constData(), 0755);
    // C is empty but still dropped: a refused listing drops the folder whatever it holds.
    QCOMPARE(relativeTo(root, folders), QStringList({"/S/", "/S/B/", "/S/B/b1/"}));
    QVERIFY(env->prompts.shown.isEmpty());
}

void TestAddFolder::walkStopsListingAtPathLimit() {
    // A chain of folders whose paths grow past 260 characters: the first folder
    // whose path (with its '/') reaches 260 is still collected, but not listed.
    const QString segment(40, 'd');
    QString path = root + "/S";
    QStringList chain{path + '/'};
    while (chain.last().size() < AddFolder::MaxPathLength + 50) {
        path += '/' + segment;
        chain.append(path + '/');
    }
    // mkpath makes the whole chain, past the limit, so only the walk's own rule can stop it from
    // going deeper.
    QVERIFY(QDir().mkpath(path));
    // lastListed stops at the folder just before the first path that reaches the limit. If the
    // start path were 30 characters and the limit 260, the sizes would run 30, 71, 112, 153, 194,
    // 235, 276, giving lastListed 5 and seven folders expected.
    qsizetype lastListed = 0;
    while (chain.at(lastListed + 1).size() < AddFolder::MaxPathLength) {
        ++lastListed;
    }
    QStringList folders{chain.first()};
    AddFolder::GetSubDirectories2016(folders, true);
    QCOMPARE(folders, chain.mid(0, lastListed + 2));
    QVERIFY(folders.last().size() >= AddFolder::MaxPathLength);
}

void TestAddFolder::walkListsAFolderOnlyBelowThePathLimit_data() {
    QTest::addColumn<int>("length"); // of the folder's path with its trailing '/'
    QTest::addColumn<bool>("listed");
    QTest::newRow("259 characters: listed") << 259 << true;
    QTest::newRow("260 characters: not listed") << 260 << false;
    QTest::newRow("261 characters: not listed") << 261 << false;
}

void TestAddFolder::walkListsAFolderOnlyBelowThePathLimit() {
    QFETCH(int, length);
    QFETCH(bool, listed);
    // One folder, sized from the temporary root, holding one subfolder.
    const QString base = root + '/';
    // Subtract the base and the trailing '/': with a 40-character base and length 260, the name is
    // 219 'f's, and 40 + 219 + 1 = 260.
    const qsizetype nameLength = length - base.size() - 1;
    // A single name on Linux is limited to 255 bytes, and a base close to the length leaves no
    // room for a name; either way the case cannot be staged.
    QVERIFY2(nameLength > 0 && nameLength < 256, "temporary root too long for this case");
    const QString folder = base + QString(nameLength, 'f') + '/';
    QCOMPARE(folder.size(), qsizetype(length));
    QVERIFY(QDir().mkpath(folder + "sub"));

    QStringList folders{folder};
    AddFolder::GetSubDirectories2016(folders, true);
    QStringList expected{folder};
    if (listed) {
        expected << folder + "sub/";
    }
    // A folder of 259 characters with its '/' has its subfolder collected; at 260 and above the
    // folder is only collected, not listed.
    QCOMPARE(folders, expected);
}

void TestAddFolder::walkOfDirectSubfoldersOnly() {
    makeTree(root, {"S/A/C/", "S/B/"});
    QStringList folders{root + "/S/"};
    // false stops after one level: C, inside A, is not collected.
    AddFolder::GetSubDirectories2016(folders, false);
    QCOMPARE(relativeTo(root, folders), QStringList({"/S/", "/S/A/", "/S/B/"}));
}

void TestAddFolder::walkOfLargeTree() {
    if (qEnvironmentVariableIsSet("TESSARINE_SANITIZED")) {
        QSKIP("a scale test of paths the smaller trees already take; it runs in the "
              "Release build, as under the sanitizers it outlasts the test watchdog");
    }
    // 50 folders of 1000 subfolders each: every one is collected once, level by level.
    const QByteArray s = QFile::encodeName(root + "/S");
    makeFolderRaw(s);
    for (int i = 0; i < 50; ++i) {
        const QByteArray parent = s + "/p" + QByteArray::number(i);
        makeFolderRaw(parent);
        for (int j = 0; j < 1000; ++j) {
            makeFolderRaw(parent + "/c" + QByteArray::number(j));
        }
    }
    QStringList folders{root + "/S/"};
    AddFolder::GetSubDirectories2016(folders, true);
    // One start folder, 50 parents and 50 000 children make 50 051 entries.
    QCOMPARE(folders.size(), 1 + 50 + 50 * 1000);
    QCOMPARE(folders.at(1), root + "/S/p0/");
    QCOMPARE(folders.at(50), root + "/S/p9/"); // p0, p1, p10..p19, p2, ... sorted as text
    // Index 51 is the first child, one of p0's, so every parent comes before any child.
    QVERIFY(folders.at(51).startsWith(root + "/S/p0/c"));
    // A set of the same size shows that no folder was collected twice.
    QCOMPARE(QSet<QString>(folders.begin(), folders.end()).size(), folders.size());
}

void TestAddFolder::walkLetsWindowEventsRun() {
    makeTree(root, {"S/A/", "S/B/"});
    bool ran = false;
    // A zero timer fires only when events are processed and no exec is ever called here, so ran
    // turns true only if the walk lets the event loop run.
    QTimer::singleShot(0, [&] { ran = true; });
    QStringList folders{root + "/S/"};
    AddFolder::GetSubDirectories2016(folders, true);
    QVERIFY(ran);
}

// Which folders are trash. Paths starting with "~" are under the test's root;
// dataHome is XDG_DATA_HOME under that root ("" leaves it unset, so the home
// trash is ~/.local/share/Trash of the test's home).
void TestAddFolder::trashFolders_data() {
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("trash");
    QTest::newRow("home trash") << "~/data"
                                << "~/data/Trash" << true;
    QTest::newRow("home trash with a trailing separator") << "~/data"
                                                          << "~/data/Trash/" << true;
    // ~/link is a link to data; the home trash reached through it still counts.
    QTest::newRow("home trash through a link") << "~/data"
                                               << "~/link/Trash" << true;
    QTest::newRow("default home trash") << ""
                                        << "~/home/.local/share/Trash" << true;
    // A relative XDG_DATA_HOME is disregarded, and the default under the test's home applies.
    QTest::newRow("relative data home: the default") << "data"
                                                     << "~/home/.local/share/Trash" << true;
    // Once XDG_DATA_HOME is set, only its Trash counts, and the default folder is an ordinary one.
    QTest::newRow("default trash while data home is set") << "~/data"
                                                          << "~/home/.local/share/Trash" << false;
    QTest::newRow("a Trash folder elsewhere") << "~/data"
                                              << "~/x/Trash" << false;
    // Only the trash folder itself matches, not folders inside it; the walk skips those by never
    // entering the trash.
    QTest::newRow("inside the home trash") << "~/data"
                                           << "~/data/Trash/files" << false;
    // .Trash-<number> and .Trash count only at the top of a volume: "/" here, or /dev/shm where it
    // is a mount of its own.
    QTest::newRow("user trash at the root") << ""
                                            << "/.Trash-1000" << true;
    QTest::newRow("another user's trash at the root") << ""
                                                      << "/.Trash-0/" << true;
    QTest::newRow("shared trash at the root") << ""
                                              << "/.Trash" << true;
    // The suffix must be one or more digits, and the name must match case exactly and keep its
    // leading dot.
    QTest::newRow("no user number") << ""
                                    << "/.Trash-" << false;
    QTest::newRow("not a number") << ""
                                  << "/.Trash-10a0" << false;
    QTest::newRow("lower case") << ""
                                << "/.trash-1000" << false;
    QTest::newRow("without the dot") << ""
                                     << "/Trash-1000" << false;
    QTest::newRow("user trash below a volume's top") << ""
                                                     << "~/x/.Trash-1000" << false;
    QTest::newRow("shared trash below a volume's top") << ""
                                                       << "~/x/.Trash" << false;
    QTest::newRow("user trash at a mount point") << ""
                                                 << "/dev/shm/.Trash-1000" << true;
    // The root is the top of a volume but is not itself a trash.
    QTest::newRow("the root itself") << ""
                                     << "/" << false;
}

void TestAddFolder::trashFolders() {
    QFETCH(QString, dataHome);
    QFETCH(QString, path);
    QFETCH(bool, trash);
    // /dev/shm is a separate mount only if its st_dev differs from that of /dev; otherwise the
    // mount-point row cannot be staged and skips.
    if (path.startsWith("/dev/shm/")) {
        struct stat shm {};
        struct stat dev {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 ||
            shm.st_dev == dev.st_dev) {
            QSKIP("/dev/shm is not a mount point here");
        }
    }
    // Maps "~" to env->root(), not root, because these fixtures sit beside the t folder.
    const auto under = [&](const QString& text) {
        return text.startsWith('~') ? env->root() + text.mid(1) : text;
    };
    // Every row gets the same fixtures, so each path under the test folder exists whether or not
    // it should count.
    makeTree(env->root(), {"data/Trash/files/", "home/.local/share/Trash/", "x/Trash/",
                           "x/.Trash-1000/", "x/.Trash/"});
    QVERIFY(::symlink("data", QFile::encodeName(env->root() + "/link").constData()) == 0);
    // An empty dataHome leaves XDG_DATA_HOME unset, as the previous cleanup removed it, so the
    // default home trash applies.
    if (!dataHome.isEmpty()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(under(dataHome)));
    }
    QCOMPARE(Platform::IsTrashFolder(under(path)), trash);
}

void TestAddFolder::admissionTest_data() {
    // Values as in attributeValues: 16 for a folder, plus 2 for hidden and 1 for read-only. 22 and
    // 1046 are the hidden rows plus 4, which the row names call system.
    QTest::addColumn<int>("attributes");
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("folder") << 16 << false << true;
    QTest::newRow("hidden folder") << 18 << false << true;
    QTest::newRow("read-only folder") << 17 << false << true;
    QTest::newRow("hidden system folder") << 22 << false << false;
    QTest::newRow("hidden system link") << 1046 << false << false;
    // Read-only on top brings the folder back in: only hidden and system without read-only is
    // refused.
    QTest::newRow("hidden system read-only folder") << 23 << false << true;
    // A root folder is admitted whatever its attributes.
    QTest::newRow("root even when hidden system") << 22 << true << true;
}

void TestAddFolder::admissionTest() {
    QFETCH(int, attributes);
    QFETCH(bool, isRoot);
    QFETCH(bool, admitted);
    QCOMPARE(AddFolder::IsAdmittedFolder(attributes, isRoot), admitted);
}

void TestAddFolder::unsafeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unsafe");
    QTest::newRow("plain") << "Music 2021" << false;
    // The empty name holds no unsafe character.
    QTest::newRow("empty") << "" << false;
    // Edge codes: 31 and 127 through 159 are unsafe, while 32, 126 and 160 are not. "?" and
    // U+FFFD, the character a failed decoding yields, are unsafe too.
    QTest::newRow("code 31") << QString(QChar(31)) << true;
    QTest::newRow("code 32") << " " << false;
    QTest::newRow("code 126") << "~" << false;
    QTest::newRow("code 127") << QString(QChar(127)) << true;
    QTest::newRow("code 159") << QString(QChar(159)) << true;
    QTest::newRow("code 160") << QString(QChar(160)) << false;
    QTest::newRow("question mark") << "a?b" << true;
    QTest::newRow("replacement character") << QString(QChar(0xFFFD)) << true;
    QTest::newRow("CJK") << QString::fromUtf8("音楽") << false;
}

void TestAddFolder::unsafeNames() {
    QFETCH(QString, name);
    QFETCH(bool, unsafe);
    QCOMPARE(AddFolder::NameHasUnsafeChars(name), unsafe);
}

// ---- file search --------------------------------------------------------------

void TestAddFolder::listFilesInFolder_data() {
    // Each result starts with an empty string, which is there even when nothing matches or the
    // folder is missing. Names follow in upper-cased order; the folder sub.flac and the broken
    // link broken.flac never appear, while the link to a file does.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("flac in any case")
        << "/F"
        << "*.flac" << QStringList{"", ".h.flac", "a.flac", "B.FLAC", "link.flac", "~tmp.flac"};
    QTest::newRow("pattern case ignored")
        << "/F/"
        << "*.FLAC" << QStringList{"", ".h.flac", "a.flac", "B.FLAC", "link.flac", "~tmp.flac"};
    QTest::newRow("every file") << "/F"
                                << "*"
                                << QStringList{"",          ".h.flac",   "a.flac", "B.FLAC",
                                               "link.flac", "notes.txt", "README", "~tmp.flac"};
    // "*.*" also matches README, a name with no dot.
    QTest::newRow("star dot star matches names without a dot")
        << "/F"
        << "*.*" << QStringList{"",          ".h.flac",   "a.flac", "B.FLAC",
                                "link.flac", "notes.txt", "README", "~tmp.flac"};
    QTest::newRow("wildcard inside the extension")
        << "/F"
        << "*.fl?c" << QStringList{"", ".h.flac", "a.flac", "B.FLAC", "link.flac", "~tmp.flac"};
    // The suffix must end the name, so only notes.txt matches.
    QTest::newRow("suffix only at the end of the name") << "/F"
                                                        << "*.txt" << QStringList{"", "notes.txt"};
    QTest::newRow("literal name after the star") << "/F"
                                                 << "*README" << QStringList{"", "README"};
    QTest::newRow("nothing matches") << "/F"
                                     << "*.mp3" << QStringList{""};
    // A missing folder gives the lone empty entry rather than a failure.
    QTest::newRow("missing folder") << "/missing"
                                    << "*" << QStringList{""};
    // Compared upper-cased, code unit by code unit, as an NTFS folder lists them.
    QTest::newRow("upper-cased order")
        << "/O"
        << "*" << QStringList{"", "01 b", "01a", "01_a", "a", "Z", "[x]", "^c", "_a"};
}

void TestAddFolder::listFilesInFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    // F holds flac names in mixed case, a hidden one, one starting with '~', other types and a
    // folder named like a flac file; O holds names whose order depends on upper-casing.
    makeTree(root, {"F/a.flac", "F/B.FLAC", "F/~tmp.flac", "F/notes.txt", "F/README", "F/.h.flac",
                    "F/sub.flac/inner.flac", "O/_a", "O/[x]", "O/Z", "O/01a", "O/^c", "O/01 b",
                    "O/a", "O/01_a"});
    // One link to a file and one to nothing, to show which kinds of entry count as files.
    QVERIFY(::symlink("a.flac", QFile::encodeName(root + "/F/link.flac").constData()) == 0);
    QVERIFY(::symlink("gone", QFile::encodeName(root + "/F/broken.flac").constData()) == 0);
    // root + folder keeps the '/' of the second row, so the folder is accepted with or without it.
    QCOMPARE(AddFolder::ListFilesInFolder(root + folder, pattern), expected);
}

namespace {

// `count` empty files "t00001.flac" ... in `folder`, every third with its name
// in upper case, so their listing order is their number order.
void makeNumberedFiles(const QString& folder, int count) {
    // Numbers are zero-padded to 5 digits, so text order equals number order; every third name is
    // upper-cased, so "t00003.flac" becomes "T00003.FLAC" and a case-sensitive sort would break
    // that order.
    QVERIFY(QDir().mkpath(folder));
    for (int i = 1; i <= count; ++i) {
        QString name = QString("t%1.flac").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 3 == 0) {
            name = name.toUpper();
        }
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
}

// Counts the turns of the event loop: a zero timer fires on each.
struct EventTurns {
    // A zero-interval timer fires each time the event loop processes events, so count shows how
    // often the code under test let events run.
    EventTurns() {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start();
    }
    QTimer timer;
    int count = 0;
};

} // namespace

// A folder of many files is listed with window events served as it goes, not
// once for the whole folder; the names and their order are as before.
void TestAddFolder::largeFolderIsListedWithEventsServed() {
    const int files = 3000;
    makeNumberedFiles(root + "/L", files);
    EventTurns turns;
    // Made with 0, everyCall is expected to let events run on each call; the check below asks for
    // at least one turn per file.
    EventPump everyCall(0);
    const QStringList names = AddFolder::ListFilesInFolder(root + "/L", "*.flac", &everyCall);
    // At least 3000 turns means the listing let events run per entry, not once for the whole
    // folder.
    QVERIFY2(turns.count >= files, qPrintable(QString::number(turns.count)));
    // files + 1, since the result starts with its empty entry.
    QCOMPARE(names.size(), files + 1);
    QCOMPARE(names.at(1), QString("t00001.flac"));
    // T00003.FLAC sits at index 3: its case differs, but the order still follows the numbers.
    QCOMPARE(names.at(3), QString("T00003.FLAC"));
    QCOMPARE(names.at(files), QString("t03000.flac").toUpper());
    // Each name must be above the previous one when upper-cased, so the order rises strictly.
    for (int i = 2; i <= files; ++i) {
        QVERIFY(names.at(i - 1).toUpper() < names.at(i).toUpper());
    }

    // Its subfolders too: one turn for each entry read.
    QVERIFY(QDir().mkpath(root + "/L/sub"));
    turns.count = 0;
    // ListSubFolders runs the callback while it reads; the folder holds 3000 files and one
    // subfolder, and it must still turn the loop at least once per entry.
    const QList<Platform::SubFolder> subs =
        Platform::ListSubFolders(root + "/L", [&everyCall] { everyCall.pump(); });
    QCOMPARE(subs.size(), 1);
    QCOMPARE(subs.first().name, QString("sub"));
    QVERIFY2(turns.count >= files, qPrintable(QString::number(turns.count)));
}

// A long list is sorted in short steps with events served between them, and
// comes out in the order of one sort of the whole list.
void TestAddFolder::sortInStepsKeepsTheListingOrder() {
    QStringList expected;
    // 10 000 names: each number with a prefix of "a" or "A" by turns, and again with "_".
    for (int i = 1; i <= 5000; ++i) {
        const QString number = QString::number(i).rightJustified(5, '0');
        expected << (i % 2 ? "a" : "A") + number << "_" + number;
    }
    // "_" sorts after the letters, so every "_" name comes after every "a" name.
    std::stable_sort(expected.begin(), expected.end(), [](const QString& x, const QString& y) {
        // Within each group the order goes by the number after the first character, so "a00001"
        // precedes "A00002" whatever the letter's case.
        return x.startsWith('_') != y.startsWith('_') ? y.startsWith('_') : x.mid(1) < y.mid(1);
    });
    QStringList names = expected;
    // The global generator gives a different input on every run, and the result must still equal
    // expected.
    std::shuffle(names.begin(), names.end(), *QRandomGenerator::global());
    int served = 0;
    // served counts the pauses between sort steps; at least 10 over 10 000 names shows the sort
    // was split into steps.
    Platform::SortLikeDirectoryListing(names, [&served] { ++served; });
    QCOMPARE(names, expected);
    QVERIFY2(served >= 10, qPrintable(QString::number(served)));
}

// Handing on the files of a large folder serves events as it goes too: a taker
// that works 2 ms per file sees the event loop turn between its calls.
void TestAddFolder::filesOfALargeFolderAreHandedOnWithEventsServed() {
    // 40 files at 2 ms each make at least 80 ms of busy work, enough for the loop to turn between
    // takes.
    makeNumberedFiles(root + "/L", 40);
    EventTurns turns;
    QList<int> turnsAtTake;
    FolderScan::ForEachFileOfFolders({root + "/L/"}, "*.flac", [&](const QString&) {
        turnsAtTake << turns.count;
        QElapsedTimer work;
        work.start();
        // Busy wait: the taker never lets events run itself, so every turn counted comes from
        // ForEachFileOfFolders.
        while (work.elapsed() < 2) {
        }
        return true;
    });
    QCOMPARE(turnsAtTake.size(), 40);
    // A later take saw more turns than the first one, so events ran between takes.
    QVERIFY2(turnsAtTake.last() > turnsAtTake.first(),
             qPrintable(QString("%1 .. %2").arg(turnsAtTake.first()).arg(turnsAtTake.last())));
}

// The walk of a drop (as `--convert` walks its folders) tells how many names
// matched while a folder of a few thousand files is still being listed, in
// growing counts, before its first file is handed on; the files handed on
// are the same as without being told.
void TestAddFolder::largeFolderTellsItsCountWhileListed() {
    // 2500 flac files and 400 jpg ones: the count told must stay at 2500 or below, which shows the
    // jpg names never add to it.
    const int files = 2500;
    makeNumberedFiles(root + "/L", files);
    // Files of another type are listed but never counted.
    for (int i = 1; i <= 400; ++i) {
        QFile other(root + QString("/L/cover %1.jpg").arg(i));
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    QList<int> toldBeforeFirstFile;
    QStringList taken;
    // The taker records each path; the count callback gets the number matched so far and fails the
    // test if any file was already handed on.
    DropIntake::ForEachPath(
        {root + "/L"}, "*.flac", nullptr,
        [&](const QString& path) {
            taken << path;
            return true;
        },
        nullptr,
        [&](int matched) {
            QVERIFY2(taken.isEmpty(), "told after the folder's files were handed on");
            toldBeforeFirstFile << matched;
        });
    // At least 10 reports, each larger than the one before, and all of them before the first take.
    QVERIFY2(toldBeforeFirstFile.size() >= 10,
             qPrintable(QString::number(toldBeforeFirstFile.size())));
    for (qsizetype i = 1; i < toldBeforeFirstFile.size(); ++i) {
        QVERIFY2(toldBeforeFirstFile.at(i) > toldBeforeFirstFile.at(i - 1),
                 qPrintable(QString("%1 then %2")
                                .arg(toldBeforeFirstFile.at(i - 1))
                                .arg(toldBeforeFirstFile.at(i))));
    }
    QVERIFY(toldBeforeFirstFile.first() > 0);
    QVERIFY2(toldBeforeFirstFile.last() <= files, qPrintable(QString::number(files)));
    // The last report is above 1250, so counting covered most of the folder while it was being
    // listed.
    QVERIFY2(toldBeforeFirstFile.last() > files / 2,
             qPrintable(QString::number(toldBeforeFirstFile.last())));
    QCOMPARE(taken.size(), files);
    // PathsOf gives the list without the count callback; an equal list shows that being told
    // changes nothing that is handed on.
    QCOMPARE(taken, DropIntake::PathsOf({root + "/L"}, "*.flac"));
}

void TestAddFolder::existingFile_data() {
    // Only entries that lead to a regular file count: a hidden file and a link to a file do;
    // folders, a broken link, a missing path and the empty path do not.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file") << "/F/a.flac" << true;
    QTest::newRow("hidden file") << "/F/.h" << true;
    QTest::newRow("folder") << "/F" << false;
    QTest::newRow("folder with slash") << "/F/" << false;
    QTest::newRow("missing") << "/F/none" << false;
    QTest::newRow("link to file") << "/F/link" << true;
    QTest::newRow("broken link") << "/F/broken" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAddFolder::existingFile() {
    QFETCH(QString, path);
    QFETCH(bool, exists);
    makeTree(root, {"F/a.flac", "F/.h"});
    QVERIFY(::symlink("a.flac", QFile::encodeName(root + "/F/link").constData()) == 0);
    QVERIFY(::symlink("gone", QFile::encodeName(root + "/F/broken").constData()) == 0);
    // The empty row is passed as it is, not prefixed with root, so the check sees a truly empty
    // path.
    QCOMPARE(AddFolder::IsExistingFile(path.isEmpty() ? path : root + path), exists);
}

// ---- the folder buttons ----------------------------------------------------------

void TestAddFolder::browseForFolder_data() {
    // The answer comes back without a trailing '/', except for the root "/"; a cancelled dialog
    // answers empty and the result is empty.
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder") << "/music"
                            << "/music";
    QTest::newRow("trailing separator") << "/music/"
                                        << "/music";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("cancel") << ""
                            << "";
}

void TestAddFolder::browseForFolder() {
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    // The next folder dialog takes the queued answer, and its title and starting folder are
    // recorded for the checks below.
    env->prompts.folderAnswers.enqueue(picked);
    QCOMPARE(AddFolder::BrowseForFolder(nullptr, "Please select folder:", "/start"), expected);
    QCOMPARE(env->prompts.folderDialogs.size(), 1);
    QCOMPARE(env->prompts.folderDialogs.first().title, QString("Please select folder:"));
    QCOMPARE(env->prompts.folderDialogs.first().filterOrStart, QString("/start"));
}

void TestAddFolder::scanAddsFlacFilesOfFolder() {
    // Only a.flac and B.FLAC are expected: ~tmp.flac, notes.txt and the folder x.flac are left
    // out. ListFilesInFolder itself keeps ~tmp.flac, so the scan is what drops names starting with
    // '~'.
    makeTree(root, {"M/a.flac", "M/B.FLAC", "M/~tmp.flac", "M/notes.txt", "M/x.flac/"});
    // The stored LastFolder becomes the dialog's starting folder, checked below.
    SettingsStore::Write("LastFolder", "/previous");
    env->prompts.folderAnswers.enqueue(root + "/M");
    FakeListWindow window;
    FolderScan::PushButton3_Click(window);

    QCOMPARE(listedPaths(window.list), QStringList({root + "/M/a.flac", root + "/M/B.FLAC"}));
    QCOMPARE(env->prompts.folderDialogs.first().title, QString("Please select folder:"));
    QCOMPARE(env->prompts.folderDialogs.first().filterOrStart, QString("/previous"));
    // After the scan, LastFolder holds the picked folder and Extension holds "flac".
    QCOMPARE(SettingsStore::Read("LastFolder", ""), root + "/M");
    QCOMPARE(SettingsStore::Read("Extension", ""), QString("flac"));
    // Busy, then arrow: set once for the scan and put back once after it.
    QCOMPARE(window.pointerHistory, QList<int>({PointerShape::Busy, PointerShape::Arrow}));
    QVERIFY(env->prompts.shown.isEmpty());
}

void TestAddFolder::scanSkipsOnlyRegularHiddenFiles() {
    makeTree(root, {"M/.hidden.flac", "M/.readonly.flac", "M/plain.flac"});
    QVERIFY(::chmod(QFile::encodeName(root + "/M/.readonly.flac").constData(), 0444) == 0);
    // Both files read as hidden (34 and 35), the second one also as read-only; only the one
    // without read-only is skipped.
    QCOMPARE(Platform::FileAttributes(root + "/M/.hidden.flac"), 34);
    QCOMPARE(Platform::FileAttributes(root + "/M/.readonly.flac"), 35);
    env->prompts.folderAnswers.enqueue(root + "/M");
    FakeListWindow window;
    FolderScan::PushButton3_Click(window);
    QCOMPARE(listedPaths(window.list),
             QStringList({root + "/M/.readonly.flac", root + "/M/plain.flac"}));
}

void TestAddFolder::scanAddsFoldersLevelByLevel() {
    makeTree(root, {"S/s.flac", "S/A/a.flac", "S/A/C/c.flac", "S/B/b.flac", "S/B/b.mp3",
                    "S/A/C/~c.flac"});
    // Picked with a trailing '/', yet LastFolder is stored without it.
    env->prompts.folderAnswers.enqueue(root + "/S/");
    FakeListWindow window;
    FolderScan::PushButton3_Click(window);
    // Files follow the walk order: S's own file, then those of A and B, then C's; b.mp3 and
    // ~c.flac are left out.
    QCOMPARE(relativeTo(root, listedPaths(window.list)),
             QStringList({"/S/s.flac", "/S/A/a.flac", "/S/B/b.flac", "/S/A/C/c.flac"}));
    QCOMPARE(SettingsStore::Read("LastFolder", ""), root + "/S");
}

// Scanning the home folder leaves out the user's trash (XDG_DATA_HOME unset:
// ~/.local/share/Trash), so deleted files are not converted.
void TestAddFolder::scanOfHomeSkipsTheTrash() {
    qunsetenv("XDG_DATA_HOME");
    const QString home = env->root() + "/home";
    // keep.flac sits beside the trash under .local/share and is still added, so only the Trash
    // folder and what is below it are cut out.
    makeTree(home, {"Music/a.flac", ".local/share/Trash/files/deleted.flac",
                    ".local/share/Trash/files/Album/b.flac", ".local/share/Trash/info/x.trashinfo",
                    ".local/share/keep.flac"});
    env->prompts.folderAnswers.enqueue(home);
    FakeListWindow window;
    FolderScan::PushButton3_Click(window);
    QCOMPARE(listedPaths(window.list),
             QStringList({home + "/Music/a.flac", home + "/.local/share/keep.flac"}));
    QVERIFY(env->prompts.shown.isEmpty());
}

// The settings file cannot be written: each button reports every failed write at
// its line and carries on.
void TestAddFolder::failedSettingsWritesAreReported() {
    makeTree(root, {"M/a.flac"});
    // A folder at the settings file's path makes every write to that file fail.
    QVERIFY(QDir().mkpath(env->settingsFile()));
    const QString failure = "Path/File access error";
    env->prompts.folderAnswers.enqueue(root + "/M");
    FakeListWindow window;
    FolderScan::PushButton3_Click(window);
    // The numbers given to errorText differ for each failed write: two in PushButton3_Click and
    // one in PushButton7_Click.
    const QString scan = "in Marrowby2021/08/31.Form1.PushButton3_Click ";
    QCOMPARE(env->prompts.errors(), QStringList({ErrorTrap::errorText(failure, scan, 100),
                                                 ErrorTrap::errorText(failure, scan, 106)}));
    // The scan still adds the file after its failed writes.
    QCOMPARE(listedPaths(window.list), QStringList{root + "/M/a.flac"});

    env->prompts.folderAnswers.enqueue(root + "/M");
    FolderScan::PushButton7_Click(window);
    // mid(2) skips the two errors left by the first button.
    QCOMPARE(env->prompts.errors().mid(2),
             QStringList{ErrorTrap::errorText(
                 failure, "in Marrowby2021/08/31.Form1.PushButton7_Click ", 104)});
    // The output folder text is still set, with its trailing '/'.
    QCOMPARE(window.outputFolderTexts, QStringList{root + "/M/"});
}

void TestAddFolder::scanCancelledKeepsLastFolder() {
    makeTree(root, {"M/a.flac"});
    SettingsStore::Write("LastFolder", root + "/M");
    FakeListWindow window;
    FolderScan::PushButton3_Click(window); // no answer queued: the dialog is cancelled
    QCOMPARE(env->prompts.folderDialogs.size(), 1);
    QCOMPARE(SettingsStore::Read("LastFolder", ""), root + "/M");
    // Extension is written although the dialog was cancelled, while LastFolder keeps its earlier
    // value.
    QCOMPARE(SettingsStore::Read("Extension", ""), QString("flac"));
    QCOMPARE(FileList::itemCount(&window.list), 0);
    // No pointer change: the busy pointer is set only after a folder is picked.
    QVERIFY(window.pointerHistory.isEmpty());
}

void TestAddFolder::outputFolderPick_data() {
    // LastFolderDot stores the pick without a trailing '/' except for the root; the text shown
    // always ends in '/', and the root stays "/" rather than becoming "//".
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("folder") << "/music"
                            << "/music"
                            << "/music/";
    QTest::newRow("dialog gave a trailing separator") << "/music/"
                                                      << "/music"
                                                      << "/music/";
    QTest::newRow("root") << "/"
                          << "/"
                          << "/";
}

void TestAddFolder::outputFolderPick() {
    QFETCH(QString, picked);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    SettingsStore::Write("LastFolderDot", "/before");
    env->prompts.folderAnswers.enqueue(picked);
    FakeListWindow window;
    FolderScan::PushButton7_Click(window);
    // The dialog starts at the stored LastFolderDot.
    QCOMPARE(env->prompts.folderDialogs.first().filterOrStart, QString("/before"));
    QCOMPARE(env->prompts.folderDialogs.first().title, QString("Please select folder:"));
    QCOMPARE(SettingsStore::Read("LastFolderDot", ""), stored);
    QCOMPARE(window.outputFolderTexts, QStringList{text});
}

void TestAddFolder::outputFolderPickCancelled() {
    SettingsStore::Write("LastFolderDot", "/before");
    FakeListWindow window;
    FolderScan::PushButton7_Click(window);
    // Cancelling leaves both LastFolderDot and the text field untouched.
    QCOMPARE(SettingsStore::Read("LastFolderDot", ""), QString("/before"));
    QVERIFY(window.outputFolderTexts.isEmpty());
}

// QTEST_MAIN creates the application object that the tree widgets, timers and event pumping used
// in these cases need.
QTEST_MAIN(TestAddFolder)
#include "test_add_folder.moc"

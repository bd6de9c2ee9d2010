// The private work folder and the way results reach their names: the work
// folder's life, the clean-up after runs that died, temporary results renamed
// into place or removed, which places may hold a work folder, and which output
// paths lead to an input.
#include "convert/FileKey.h"
#include "convert/PendingResult.h"
#include "support/FileFacts.h"
#include "support/FlacFixtures.h"
#include "system/AppError.h"
#include "system/FileTree.h"
#include "system/PendingFile.h"
#include "system/ToolFolder.h"
#include "system/WorkFolder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using FileFacts::inodeOf;
using FileFacts::modeOf;
using FlacFixtures::bytesOf;
using FlacFixtures::entriesOf;

namespace {

// Makes any missing parent folders first, so callers can name a file several levels deep in a
// fresh temporary folder. It truncates an existing file, so a second write replaces the bytes
// rather than appending to them.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The process id of a process that has ended.
qint64 endedProcessId() {
    // Waits with no time limit for /bin/true to end, so the id it gives back belongs to no running
    // child of this test. If no positive id is reported, 999999 is used instead.
    QProcess process;
    process.start("/bin/true", {});
    process.waitForFinished(-1);
    return process.processId() > 0 ? process.processId() : 999999;
}

// Checks the effective user id. Rows that hand a folder to another user need it, because only root
// may chown.
bool runningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace

// Each test slot and each data row gets a fresh temporary folder from init(). Inside it, temp/ is
// the place where work folders are made and out/ is where results go.
class TestWorkFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void lifeOfAWorkFolder();
    void abandonedWorkFolders_data();
    void abandonedWorkFolders();
    void removingATreeNeverFollowsALink();
    void resultReplacesTheOlderOneInOneRename_data();
    void resultReplacesTheOlderOneInOneRename();
    void failedOrDroppedResultLeavesNothing_data();
    void failedOrDroppedResultLeavesNothing();
    void readOnlyOlderResultIsKept();
    void resultOverALinkReplacesTheLinkOnly();
    void folderSwappedForALinkBeforeTheRename_data();
    void folderSwappedForALinkBeforeTheRename();
    void placesThatMayHoldAWorkFolder_data();
    void placesThatMayHoldAWorkFolder();
    void outputsThatLeadToAnInput_data();
    void outputsThatLeadToAnInput();

private:
    QScopedPointer<QTemporaryDir> dir_;
    QString place() const { return dir_->filePath("temp"); }
    QString out() const { return dir_->filePath("out"); }
};

// QtTest calls this before every test function and every data row. Resetting dir_ deletes the
// previous QTemporaryDir, which removes its whole tree, so no row sees another row's files.
void TestWorkFolder::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    QVERIFY(QDir().mkpath(place()));
    QVERIFY(QDir().mkpath(out()));
}

void TestWorkFolder::lifeOfAWorkFolder() {
    QString path;
    QString scratch;
    {
        // The enclosing block bounds both WorkFolder objects, so their destructors have run by the
        // time of the checks after it.
        WorkFolder work(place());
        path = work.path();
        // A fresh private folder named after this run.
        QCOMPARE(QFileInfo(path).path(), place());
        QVERIFY(QFileInfo(path).fileName().startsWith(
            "tessarine-work-" + QString::number(QCoreApplication::applicationPid()) + "-"));
        // Masking with 07777 keeps the setuid, setgid and sticky bits as well. Comparing to
        // exactly 0700 therefore also demands that none of them is set.
        QCOMPARE(modeOf(path) & 07777, mode_t(0700));
        QVERIFY(S_ISDIR(modeOf(path)));
        // A second one never shares it.
        WorkFolder other(place());
        QVERIFY(other.path() != path);
        // Per-file scratch folders inside it, each new.
        scratch = work.newScratchFolder();
        QCOMPARE(QFileInfo(scratch).path(), path);
        QVERIFY(work.newScratchFolder() != scratch);
        writeFile(scratch + "/result.mp3", "partial");
        // A live run's folder is never taken for an abandoned one.
        QCOMPARE(WorkFolder::removeAbandoned(place()), 0);
        QVERIFY(QFileInfo::exists(scratch + "/result.mp3"));
    }
    // Gone with everything in it when the run is over.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(entriesOf(place()), QStringList());
    // A place that does not exist makes the constructor throw AppError, rather than creating the
    // place.
    QVERIFY_THROWS_EXCEPTION(AppError, WorkFolder(dir_->filePath("missing")));
}

// kind picks which folder is planted; removed says whether removeAbandoned must take it away and
// report a count of 1.
void TestWorkFolder::abandonedWorkFolders_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("process gone") << "gone" << true;
    QTest::newRow("process alive with another start time") << "restarted" << true;
    QTest::newRow("process gone, folder still locked by a live run") << "locked" << false;
    QTest::newRow("this run's own folder") << "own" << false;
    QTest::newRow("a link named like a work folder") << "link" << false;
    QTest::newRow("a folder of another user") << "otherUser" << false;
}

// One folder is planted in temp/ and holds tools, a scratch folder and pending-N links noting
// temporary results in out/. The row then checks what removeAbandoned deletes and what it must
// leave.
void TestWorkFolder::abandonedWorkFolders() {
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    if (kind == "otherUser" && !runningAsRoot()) {
        QSKIP("giving a folder to another user needs root");
    }
    // A crashed run's folder: tools, an intermediate, and a temporary result it
    // noted beside an output path. The user's own file beside it must stay.
    QString name;
    // Uses this test's own live process id with 1 in the following field, which is the row's
    // "another start time". A live id alone must therefore not protect the folder.
    if (kind == "restarted") {
        name = QString("tessarine-work-%1-1-AbCdEf").arg(QCoreApplication::applicationPid());
    } else if (kind == "own") {
        // Left empty because the folder comes from a real WorkFolder below, whose name the test
        // does not build.
        name = QString();
    } else {
        // An ended process id followed by 12345 describes a run that is gone. This holds for every
        // kind except restarted and own.
        name = QString("tessarine-work-%1-12345-AbCdEf").arg(endedProcessId());
    }
    QScopedPointer<WorkFolder> own;
    QString folder;
    if (kind == "own") {
        own.reset(new WorkFolder(place()));
        folder = own->path();
    } else if (kind == "link") {
        QVERIFY(QDir().mkpath(dir_->filePath("elsewhere")));
        folder = place() + "/" + name;
        QVERIFY(QFile::link(dir_->filePath("elsewhere"), folder));
        writeFile(dir_->filePath("elsewhere/ffmpeg"), "tool");
    } else {
        folder = place() + "/" + name;
        // A single mkpath call creates both the work folder and the file-x1y2z3 scratch folder
        // inside it.
        QVERIFY(QDir().mkpath(folder + "/file-x1y2z3"));
    }
    // Shaped like a temporary result name, so that the pending-1 note leads to a file removal may
    // delete. song.mp3 beside it is the user's file, which must survive every row.
    const QString temporary = out() + "/.song.mp3.tessarine-Q1w2E3";
    const QString users = out() + "/song.mp3";
    writeFile(temporary, "half a result");
    writeFile(users, "the user's own file");
    if (kind != "link") {
        writeFile(folder + "/ffmpeg", "tool");
        writeFile(folder + "/file-x1y2z3/result.mp3", "partial");
        // Notes are symbolic links named pending-N inside the work folder. Each leads to a
        // temporary result beside its output path.
        QVERIFY(QFile::link(temporary, folder + "/pending-1"));
        // A note that leads to a file which is no temporary result is not followed.
        QVERIFY(QFile::link(users, folder + "/pending-2"));
    }
    int lock = -1;
    if (kind == "locked") {
        // Holds an exclusive flock on the folder, as a live run holding it would. The ended
        // process id must then not be enough for removal.
        lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
    }
    if (kind == "otherUser") {
        // Hands the folder to user and group 65534, so it is not owned by the running user.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }

    // The return value counts the work folders removed. At most one folder is planted here, so it
    // is 1 or 0.
    QCOMPARE(WorkFolder::removeAbandoned(place()), removed ? 1 : 0);

    QCOMPARE(QFileInfo::exists(folder), !removed);
    // The temporary result survives when the folder is kept. In the link row it also survives,
    // because no pending notes were planted there to lead to it.
    QCOMPARE(QFileInfo::exists(temporary), !removed || kind == "link");
    QCOMPARE(bytesOf(users), QByteArray("the user's own file"));
    if (kind == "link") {
        QVERIFY(QFileInfo(folder).isSymLink());
        QCOMPARE(bytesOf(dir_->filePath("elsewhere/ffmpeg")), QByteArray("tool"));
    }
    if (lock >= 0) {
        ::close(lock);
        // Once the lock is let go, the dead run's folder is taken away.
        QCOMPARE(WorkFolder::removeAbandoned(place()), 1);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(temporary));
    }
    if (kind == "otherUser") {
        // Gives the folder back to user and group 0, the running user in this row.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
    }
}

// Links inside the tree, to a folder and to a file, must be removed as links. Removal must not go
// through them, so keep.txt outside keeps its bytes.
void TestWorkFolder::removingATreeNeverFollowsALink() {
    const QString outside = dir_->filePath("outside");
    writeFile(outside + "/keep.txt", "keep");
    const QString tree = dir_->filePath("tree");
    writeFile(tree + "/a/b/file", "x");
    QVERIFY(QFile::link(outside, tree + "/a/link to a folder"));
    QVERIFY(QFile::link(outside + "/keep.txt", tree + "/link to a file"));
    QVERIFY(FileTree::removeTree(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QCOMPARE(bytesOf(outside + "/keep.txt"), QByteArray("keep"));
    // A link given as the tree itself is removed as a link.
    QVERIFY(QFile::link(outside, dir_->filePath("top link")));
    QVERIFY(FileTree::removeTree(dir_->filePath("top link")));
    QCOMPARE(bytesOf(outside + "/keep.txt"), QByteArray("keep"));
}

void TestWorkFolder::resultReplacesTheOlderOneInOneRename_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "song.mp3";
    // 244 bytes: the temporary name must be cut short, between characters.
    QTest::newRow("longest name, two bytes a character") << QString(120, QChar(0xe9)) + ".mp3";
}

// Checks the two steps of PendingResult: write() puts the finished bytes under a temporary name
// beside the target, and commit() renames it over the older result.
void TestWorkFolder::resultReplacesTheOlderOneInOneRename() {
    QFETCH(QString, name);
    const QString target = out() + "/" + name;
    const QString finished = dir_->filePath("finished.mp3");
    writeFile(target, "older result");
    writeFile(finished, QByteArray(200000, 'n'));
    // The inode of the older result is kept so that a rename can be told apart from writing over
    // the same file.
    const ino_t olderInode = inodeOf(target);
    WorkFolder work(place());
    // Given the WorkFolder, the result notes its temporary file there as pending-1. A run that
    // dies before commit can then be cleaned up.
    PendingResult result(target, &work);
    QVERIFY(result.write(finished));
    // The new file stands whole under its temporary name; the older result is untouched.
    const QString temporary = result.temporaryPath();
    QCOMPARE(QFileInfo(temporary).path(), out());
    QVERIFY(PendingFile::isTemporaryName(QFileInfo(temporary).fileName()));
    // In the long-name row each é takes two bytes. A cut through the middle of one would decode to
    // U+FFFD, and this check rules that out.
    QVERIFY(!temporary.contains(QChar::ReplacementCharacter));
    QCOMPARE(entriesOf(out()), QStringList({QFileInfo(temporary).fileName(), name}));
    QCOMPARE(bytesOf(temporary), bytesOf(finished));
    QCOMPARE(bytesOf(target), QByteArray("older result"));
    // ...and is noted in the work folder should this run die now.
    QCOMPARE(entriesOf(work.path()), QStringList{"pending-1"});

    QVERIFY(result.commit());
    QCOMPARE(bytesOf(target), bytesOf(finished));
    QVERIFY(inodeOf(target) != olderInode); // renamed, not written over
    QCOMPARE(entriesOf(out()), QStringList{name});
    QCOMPARE(entriesOf(work.path()), QStringList());
    // umask can only be read by setting it, so the old mask is put straight back. With mask 022,
    // for example, the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(modeOf(target) & 0777, mode_t(0666 & ~mask));
}

void TestWorkFolder::failedOrDroppedResultLeavesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped before commit") << "dropped";
    QTest::newRow("discarded") << "discarded";
    QTest::newRow("finished file missing") << "missingSource";
    QTest::newRow("output folder missing") << "missingFolder";
}

// Each row ends with out/ holding only the older song.mp3, whether the write fails or the result
// is dropped or discarded.
void TestWorkFolder::failedOrDroppedResultLeavesNothing() {
    QFETCH(QString, how);
    const QString target = out() + "/song.mp3";
    const QString finished = dir_->filePath("finished.mp3");
    writeFile(target, "older result");
    writeFile(finished, "new result");
    {
        // No WorkFolder is given here. The block makes the PendingResult's destructor run before
        // the checks, which covers the dropped row, where a written result is never committed.
        PendingResult result(how == "missingFolder" ? out() + "/gone/song.mp3" : target);
        if (how == "missingSource") {
            QVERIFY(!result.write(dir_->filePath("no such file")));
            QVERIFY(!result.reason().isEmpty());
        } else if (how == "missingFolder") {
            // write() fails before any temporary file exists, because the target's folder out/gone
            // was never made.
            QVERIFY(!result.write(finished));
            // The words both batches use for a folder that cannot take a result.
            QCOMPARE(result.reason(), "the folder " + out() + "/gone does not exist");
        } else {
            QVERIFY(result.write(finished));
            if (how == "discarded") {
                result.discard();
                // After discard(), commit() reports failure instead of putting anything in place.
                QVERIFY(!result.commit());
            }
        }
    }
    // Only the older file is left in every row, so no temporary name lingers in out/.
    QCOMPARE(entriesOf(out()), QStringList{"song.mp3"});
    QCOMPARE(bytesOf(target), QByteArray("older result"));
}

// An older result whose mode is read-only is not replaced. commit() fails and gives the reason,
// and the mode stays 0444.
void TestWorkFolder::readOnlyOlderResultIsKept() {
    const QString target = out() + "/song.mp3";
    const QString finished = dir_->filePath("finished.mp3");
    writeFile(target, "older result");
    writeFile(finished, "new result");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // Read-only by its mode, also for root, who could write it anyway.
    QVERIFY(isReadOnlyFile(target));
    PendingResult result(target);
    QVERIFY(result.write(finished));
    // The write succeeds, and only commit() refuses. The temporary file is gone afterwards, as the
    // entry list below shows.
    QVERIFY(!result.commit());
    QCOMPARE(result.reason(), "the older result is read-only and was kept: " + target);
    QCOMPARE(bytesOf(target), QByteArray("older result"));
    QCOMPARE(modeOf(target) & 0777, mode_t(0444));
    QCOMPARE(entriesOf(out()), QStringList{"song.mp3"});
}

// When the target is a symbolic link, the rename replaces the link itself with a regular file. The
// file the link pointed to keeps its old bytes.
void TestWorkFolder::resultOverALinkReplacesTheLinkOnly() {
    const QString elsewhere = dir_->filePath("elsewhere.mp3");
    writeFile(elsewhere, "a file the link leads to");
    const QString target = out() + "/song.mp3";
    QVERIFY(QFile::link(elsewhere, target));
    const QString finished = dir_->filePath("finished.mp3");
    writeFile(finished, "new result");
    PendingResult result(target);
    QVERIFY(result.write(finished));
    QVERIFY(result.commit());
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(bytesOf(target), QByteArray("new result"));
    QCOMPARE(bytesOf(elsewhere), QByteArray("a file the link leads to"));
}

// Between the temporary file's making and its rename, the result's folder (or
// one above it) is renamed away and a link to another folder takes its name:
// the result still goes to the folder that was held, never where the link
// leads, and nothing is written there.
void TestWorkFolder::folderSwappedForALinkBeforeTheRename_data() {
    QTest::addColumn<QString>("below"); // the result's folder below out/
    QTest::newRow("the output folder itself") << "";
    QTest::newRow("a folder above the result's") << "/CD 1";
}

// PendingFile is used directly. Its temporary file is filled before out/ is renamed to moved/ and
// a link to elsewhere/ takes the name out/.
void TestWorkFolder::folderSwappedForALinkBeforeTheRename() {
    QFETCH(QString, below);
    const QString elsewhere = dir_->filePath("elsewhere");
    const QString moved = dir_->filePath("moved");
    QVERIFY(QDir().mkpath(out() + below) && QDir().mkpath(elsewhere + below));
    const QString finished = dir_->filePath("finished.mp3");
    writeFile(finished, "new result");
    PendingFile file(out() + below + "/song.mp3");
    file.fillFrom(finished);
    QVERIFY(QFile::rename(out(), moved));
    QVERIFY(QFile::link(elsewhere, out()));
    file.commit();
    // The result ends up in moved/, under the folder that was held when the temporary file was
    // made.
    QCOMPARE(bytesOf(moved + below + "/song.mp3"), QByteArray("new result"));
    QCOMPARE(entriesOf(elsewhere + below), QStringList());
    QCOMPARE(entriesOf(moved + below), QStringList{"song.mp3"});
}

void TestWorkFolder::placesThatMayHoldAWorkFolder_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("parentMode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("safe");
    QTest::newRow("private") << 0700 << 0700 << false << true;
    QTest::newRow("shared with the sticky bit") << 01777 << 0700 << false << true;
    QTest::newRow("writable by all, no sticky bit") << 0777 << 0700 << false << false;
    QTest::newRow("writable by the group, no sticky bit") << 0770 << 0700 << false << false;
    QTest::newRow("private, under a folder writable by all") << 0700 << 0777 << false << false;
    QTest::newRow("private, under a shared sticky folder") << 0700 << 01777 << false << true;
    QTest::newRow("another user's folder") << 0755 << 0700 << true << false;
}

// Checks ToolFolder::isSafePlace on a folder built from the row's modes, then ToolFolder::path()
// when TEMP names that folder through a link.
void TestWorkFolder::placesThatMayHoldAWorkFolder() {
    QFETCH(int, mode);
    QFETCH(int, parentMode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, safe);
    if (otherOwner && !runningAsRoot()) {
        QSKIP("giving a folder to another user needs root");
    }
    const QString parent = dir_->filePath("parent");
    const QString folder = parent + "/place";
    QVERIFY(QDir().mkpath(folder));
    // The folder's mode is set before the parent's. The chown comes last, once both modes are in
    // place.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
    QCOMPARE(::chmod(QFile::encodeName(parent).constData(), mode_t(parentMode)), 0);
    if (otherOwner) {
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    QCOMPARE(ToolFolder::isSafePlace(folder), safe);
    // Named through a link, as TEMP may be: the place is the folder the link
    // leads to now, never the link (its owner could point it elsewhere later).
    const QString link = dir_->filePath("link to the place");
    QVERIFY(QFile::link(folder, link));
    // TEMP must be unset again afterwards. Otherwise later slots in this process would read it.
    qputenv("TEMP", QFile::encodeName(link));
    if (safe) {
        QCOMPARE(ToolFolder::path(), folder);
    } else {
        QVERIFY_THROWS_EXCEPTION(AppError, ToolFolder::path());
    }
    qunsetenv("TEMP");
    ::chmod(QFile::encodeName(parent).constData(), 0700);
}

// Paths are relative to the temporary root. input is the batch input that namedBy must report for
// output, and empty means none.
void TestWorkFolder::outputsThatLeadToAnInput_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("input"); // the input named, empty for none
    QTest::newRow("the input itself") << "music/song.mp3"
                                      << "music/song.mp3";
    QTest::newRow("another input of the batch") << "music/other.mp3"
                                                << "music/other.mp3";
    QTest::newRow("through a link to the folder") << "link to music/song.mp3"
                                                  << "music/song.mp3";
    QTest::newRow("through a link to the file") << "out/link.mp3"
                                                << "music/song.mp3";
    QTest::newRow("a hard link") << "out/hard.mp3"
                                 << "music/song.mp3";
    QTest::newRow("doubled separators") << "music//song.mp3"
                                        << "music/song.mp3";
    QTest::newRow("a file that is no input") << "out/else.mp3"
                                             << "";
    QTest::newRow("a name not there yet") << "out/new.mp3"
                                          << "";
}

// Three inputs are added as FileKeys, and namedBy is asked which one an output path leads to. The
// hard-link row expects song.mp3 under another name, so a match follows the file itself, not only
// its spelled path.
void TestWorkFolder::outputsThatLeadToAnInput() {
    QFETCH(QString, output);
    QFETCH(QString, input);
    const QString root = dir_->path() + "/";
    writeFile(root + "music/song.mp3", "input one");
    writeFile(root + "music/other.mp3", "input two");
    writeFile(root + "music/song.flac", "input three");
    writeFile(root + "out/else.mp3", "not an input");
    QVERIFY(QFile::link(root + "music", root + "link to music"));
    QVERIFY(QFile::link(root + "music/song.mp3", root + "out/link.mp3"));
    QCOMPARE(::link(QFile::encodeName(root + "music/song.mp3").constData(),
                    QFile::encodeName(root + "out/hard.mp3").constData()),
             0);
    BatchInputs inputs;
    // The list holds const char* literals, and each one converts to a QString for the loop
    // variable.
    for (const QString name : {"music/song.mp3", "music/other.mp3", "music/song.flac"}) {
        inputs.add(FileKey(root + name));
    }
    QCOMPARE(inputs.namedBy(FileKey(root + output)), input.isEmpty() ? QString() : root + input);
}

// QTEST_MAIN provides main(), which runs the private slots in declaration order and runs each data
// row separately.
QTEST_MAIN(TestWorkFolder)
#include "test_work_folder.moc"

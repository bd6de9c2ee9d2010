// Tool provisioning: the embedded tools, the tool folder, and the safe form in
// which a tool file is trusted, written, replaced and removed.
#include "convert/ToolProvisioning.h"
#include "support/FileFacts.h"
#include "support/FlacFixtures.h"
#include "system/AppError.h"
#include "system/ToolFolder.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using FileFacts::inodeOf;
using FileFacts::modeOf;
using FlacFixtures::bytesOf;
using FlacFixtures::entriesOf;
using Tools::Tool;

namespace {

// Writes the bytes over any earlier content and then sets the Qt permission flags. A failed
// QVERIFY here returns from this helper only, so the calling test records the failure but goes on.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Read, write and run for the owner alone. This is the 0700 mode a provisioned tool is expected to
// carry, and the planted rows below that must differ in only one other respect start from it.
const QFile::Permissions OwnerRun = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The user and group id of "nobody" on Debian: someone other than the tester.
constexpr uid_t NobodyId = 65534;

} // namespace

// Every slot, and every data row of a slot, runs between init and cleanup. Each gets a fresh
// scratch directory whose "tools" subfolder TEMP names, and environment changes do not carry from
// one row to the next.
class TestProvisioning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resetting the pointer deletes the previous QTemporaryDir, which removes that directory and
    // what is in it. TEMP then points at the new tools folder, so ToolFolder::path() gives
    // toolFolder() unless a test changes the environment.
    void init();
    // Both variables are cleared because the fallback tests set TMPDIR and either set or unset
    // TEMP.
    void cleanup();
    void resourcesAreTheBuildMachinesPrograms_data();
    void resourcesAreTheBuildMachinesPrograms();
    void toolFolderIsTempReadAnew();
    void withoutTempAPrivateFolderIsMade();
    void privateFolderTakenBySomeoneElseIsPassedOver_data();
    void privateFolderTakenBySomeoneElseIsPassedOver();
    void missingToolsAreWrittenRunnable();
    void untrustworthyToolFileIsReplaced_data();
    void untrustworthyToolFileIsReplaced();
    void trustworthyToolFileIsKept();
    void toolFolderThatCannotHoldToolsFails();

private:
    QScopedPointer<QTemporaryDir> dir_;
    QString toolFolder() const { return dir_->filePath("tools"); }
};

void TestProvisioning::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    QVERIFY(QDir().mkpath(toolFolder()));
    qputenv("TEMP", QFile::encodeName(toolFolder()));
}

void TestProvisioning::cleanup() {
    qunsetenv("TEMP");
    qunsetenv("TMPDIR");
}

// Each row pairs a Tool enumerator, carried as an int, with the program name that the next test
// looks up on PATH.
void TestProvisioning::resourcesAreTheBuildMachinesPrograms_data() {
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("program");
    QTest::newRow("102 is ffmpeg") << int(Tool::Ffmpeg) << "ffmpeg";
    QTest::newRow("103 is lame") << int(Tool::Lame) << "lame";
}

// The embedded resource must equal, byte for byte, the executable found on PATH after
// canonicalFilePath has resolved any symlinks. An empty canonical path means the program was not
// found, and the row fails before any comparison. The size floor makes a nearly empty resource
// fail at once rather than in the byte comparison.
void TestProvisioning::resourcesAreTheBuildMachinesPrograms() {
    QFETCH(int, tool);
    QFETCH(QString, program);
    const QString installed =
        QFileInfo(QStandardPaths::findExecutable(program)).canonicalFilePath();
    QVERIFY(!installed.isEmpty());
    const QByteArray resource = Tools::LoadResource(Tool(tool));
    QVERIFY(resource.size() > 10000);
    QCOMPARE(resource, bytesOf(installed));
}

// TEMP is read on each call: changing it between two calls moves the folder. toolPath only joins a
// folder and the tool's file name with a slash, and "/w/x" need not exist for it to do so.
void TestProvisioning::toolFolderIsTempReadAnew() {
    QCOMPARE(ToolFolder::path(), toolFolder());
    QVERIFY(QDir().mkpath(dir_->filePath("other")));
    qputenv("TEMP", QFile::encodeName(dir_->filePath("other")));
    QCOMPARE(ToolFolder::path(), dir_->filePath("other"));
    QCOMPARE(Tools::toolPath("/w/x", Tool::Lame), QString("/w/x/lame"));
    QCOMPARE(Tools::toolPath("/w/x", Tool::Ffmpeg), QString("/w/x/ffmpeg"));
}

// With TEMP empty, then unset, the folder falls back to TMPDIR plus "tessarine-" and the effective
// uid, at mode 0700. After each pass, 0x7777 (read, write and run for everyone in Qt's flag
// layout) loosens the folder, so the next call must tighten it again.
void TestProvisioning::withoutTempAPrivateFolderIsMade() {
    qputenv("TMPDIR", QFile::encodeName(dir_->path()));
    const QString expected = dir_->filePath("tessarine-" + QString::number(::geteuid()));
    for (const char* temp : std::initializer_list<const char*>{"", nullptr}) {
        if (temp) {
            qputenv("TEMP", temp);
        } else {
            qunsetenv("TEMP");
        }
        QCOMPARE(ToolFolder::path(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so any of
        // them left set also fails.
        QCOMPARE(modeOf(expected) & 07777, mode_t(0700));
        // A folder that was loosened is made private again.
        QVERIFY(QFile::setPermissions(expected, QFile::Permissions(0x7777)));
    }
    // After the loop's last loosening, one more call must return the same path and restore 0700.
    QCOMPARE(ToolFolder::path(), expected);
    QCOMPARE(modeOf(expected) & 07777, mode_t(0700));
}

// Whoever takes the private folder's name first (a link, a file, a folder of
// another user) neither has our tools written where they chose nor keeps our
// batches from running: a fresh private folder of ours serves instead.
void TestProvisioning::privateFolderTakenBySomeoneElseIsPassedOver_data() {
    // Each kind occupies the exact name the fallback would choose: a symlink to the test's tools
    // folder, a folder given to nobody, or a plain file.
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another folder") << "link";
    QTest::newRow("owned by someone else") << "foreignOwner";
    QTest::newRow("owned by someone else, with a look-alike fresh one of theirs")
        << "foreignOwnerAndLookAlike";
    QTest::newRow("a file") << "file";
}

void TestProvisioning::privateFolderTakenBySomeoneElseIsPassedOver() {
    QFETCH(QString, kind);
    qputenv("TMPDIR", QFile::encodeName(dir_->path()));
    qunsetenv("TEMP");
    const QString uid = QString::number(::geteuid());
    const QString planted = dir_->filePath("tessarine-" + uid);
    // The look-alike carries the expected prefix and a plausible tail and is owned by someone
    // else. The checks below therefore need more than a prefix match: the folder handed back must
    // be neither this one nor the planted one.
    const QString lookAlike = dir_->filePath("tessarine-" + uid + "-aaaaaa");
    // A private folder made first by "nobody" (as root can); false where it cannot be.
    const auto giveAway = [](const QString& folder) {
        // 0x7700 is read, write and run for owner and user in Qt's flags, that is mode 0700. The
        // && chain stops at the first step that fails, so a false result can leave behind a folder
        // that exists but is still the tester's.
        return QDir().mkdir(folder) && QFile::setPermissions(folder, QFile::Permissions(0x7700)) &&
               ::chown(QFile::encodeName(folder).constData(), NobodyId, NobodyId) == 0;
    };
    if (kind == "link") {
        QVERIFY(QFile::link(toolFolder(), planted));
    } else if (kind.startsWith("foreignOwner")) {
        // The look-alike row needs both folders given away. If either chown fails, the row is
        // skipped rather than failed.
        if (!giveAway(planted) || (kind.endsWith("LookAlike") && !giveAway(lookAlike))) {
            QSKIP("giving a folder to another user needs root");
        }
    } else {
        writeFile(planted, "not a folder", QFile::ReadOwner | QFile::WriteOwner);
    }

    // A folder taken as ours that is not ours fails here as a row, naming the
    // refusal, not as an exception that ends the whole program.
    QString place;
    try {
        place = ToolFolder::path();
    } catch (const AppError& error) {
        QFAIL(qPrintable("no tool folder could be had: " + error.description()));
    }
    const QFileInfo fresh(place);
    // The fresh folder must sit directly in TMPDIR, written in canonical form. The comparison
    // holds even when the scratch directory's path passes through a symlink.
    QCOMPARE(fresh.path(), QFileInfo(dir_->path()).canonicalFilePath());
    QVERIFY2(fresh.fileName().startsWith("tessarine-" + uid + "-"), qPrintable(place));
    QVERIFY(place != lookAlike);
    // lstat, not stat, is used so that a symlink at the returned place would show as a link and
    // fail S_ISDIR. The owner must also be the effective uid and the mode exactly 0700.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(place).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // The batch can work there, and the next batch finds the same folder.
    const QByteArray lame = Tools::LoadResource(Tool::Lame);
    // Writing lame there and reading it back shows the folder can hold a tool. The next path()
    // call must then find this same folder rather than make another.
    QCOMPARE(bytesOf(Tools::Provide(place, Tool::Lame, lame)), lame);
    QCOMPARE(ToolFolder::path(), place);

    // What was planted is left as it was, and nothing of ours went into it.
    QVERIFY(entriesOf(toolFolder()).isEmpty());
    // In the link row the tools folder is the link's target, so its staying empty shows nothing
    // was written through the link. Foreign folders must stay empty and keep nobody as owner, and
    // the planted file must keep its text.
    if (kind.startsWith("foreignOwner")) {
        QVERIFY(entriesOf(planted).isEmpty());
        QCOMPARE(QFileInfo(planted).ownerId(), uint(NobodyId));
    } else if (kind == "file") {
        QCOMPARE(bytesOf(planted), QByteArray("not a folder"));
    } else {
        QCOMPARE(QFileInfo(planted).symLinkTarget(), toolFolder());
    }
}

// Into an empty folder, Provide must return folder, slash and Tools::fileName. The file must hold
// exactly the resource with permission bits 0700, and isTrustworthy must accept what was just
// written.
void TestProvisioning::missingToolsAreWrittenRunnable() {
    for (Tool tool : {Tool::Ffmpeg, Tool::Lame}) {
        const QByteArray resource = Tools::LoadResource(tool);
        const QString path = Tools::Provide(toolFolder(), tool, resource);
        QCOMPARE(path, toolFolder() + "/" + Tools::fileName(tool));
        QCOMPARE(bytesOf(path), resource);
        QCOMPARE(modeOf(path) & 0777, mode_t(0700));
        QVERIFY(Tools::isTrustworthy(path, resource));
    }
    // Nothing but the two tools: no scratch file is left beside them.
    QCOMPARE(entriesOf(toolFolder()), QStringList({"ffmpeg", "lame"}));
    // Actually running lame --version shows the written file executes. waitForFinished waits up to
    // its default of 30 seconds and returns false if the process never starts or does not finish.
    QProcess version;
    version.start(toolFolder() + "/lame", {"--version"});
    QVERIFY(version.waitForFinished());
    QCOMPARE(version.exitCode(), 0);
}

void TestProvisioning::untrustworthyToolFileIsReplaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("different bytes") << "different";
    QTest::newRow("resource plus a tail") << "longer";
    QTest::newRow("writable by others") << "writableByOthers";
    QTest::newRow("writable by the group") << "writableByGroup";
    QTest::newRow("same size, one byte changed") << "oneByte";
    QTest::newRow("byte-identical, owned by someone else") << "foreignOwner";
    QTest::newRow("not runnable") << "notRunnable";
    QTest::newRow("link to the resource's copy") << "link";
}

// Each row plants a lame file that is wrong in exactly one way: content, length, a group or other
// write bit, one flipped bit, owner, a missing run bit, or being a symlink. isTrustworthy must
// reject it, and Provide must then leave a regular 0700 file holding the resource at the same
// path.
void TestProvisioning::untrustworthyToolFileIsReplaced() {
    QFETCH(QString, kind);
    const QByteArray resource = Tools::LoadResource(Tool::Lame);
    const QString path = toolFolder() + "/lame";
    const QString elsewhere = dir_->filePath("someone else's lame");
    if (kind == "different") {
        writeFile(path, "#!/bin/sh\nexit 0\n", OwnerRun);
    } else if (kind == "longer") {
        writeFile(path, resource + "tail", OwnerRun);
    } else if (kind == "writableByOthers") {
        writeFile(path, resource, OwnerRun | QFile::WriteOther);
    } else if (kind == "writableByGroup") {
        writeFile(path, resource, OwnerRun | QFile::WriteGroup);
    } else if (kind == "oneByte") {
        QByteArray changed = resource;
        // XOR with 0x01 flips the lowest bit of the middle byte. The size stays equal, so only a
        // content comparison can tell the two apart.
        changed[changed.size() / 2] = char(changed.at(changed.size() / 2) ^ 0x01);
        writeFile(path, changed, OwnerRun);
    } else if (kind == "foreignOwner") {
        writeFile(path, resource, OwnerRun);
        // lchown changes the file itself, not any target. Without the privilege to give a file
        // away, the row is skipped.
        if (::lchown(QFile::encodeName(path).constData(), NobodyId, NobodyId) != 0) {
            QSKIP("giving a file to another user needs root");
        }
    } else if (kind == "notRunnable") {
        writeFile(path, resource, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        // The link points at a correct copy, so the bytes and mode seen through it are right.
        // Being a link is the only thing wrong with it.
        writeFile(elsewhere, resource, OwnerRun);
        QVERIFY(QFile::link(elsewhere, path));
    }
    QVERIFY(!Tools::isTrustworthy(path, resource));

    QCOMPARE(Tools::Provide(toolFolder(), Tool::Lame, resource), path);
    QVERIFY(Tools::isTrustworthy(path, resource));
    // The result must not be a link: the link itself was replaced, not written through.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(bytesOf(path), resource);
    QCOMPARE(modeOf(path) & 0777, mode_t(0700));
    if (kind == "link") {
        // The link was replaced, its target left alone.
        QVERIFY(QFileInfo(elsewhere).isFile());
    }
}

// A second Provide with the same resource must keep the inode. The trusted file is left in place,
// neither rewritten nor swapped for a new file under the same name.
void TestProvisioning::trustworthyToolFileIsKept() {
    const QByteArray resource = Tools::LoadResource(Tool::Ffmpeg);
    const QString path = Tools::Provide(toolFolder(), Tool::Ffmpeg, resource);
    const ino_t before = inodeOf(path);
    QCOMPARE(Tools::Provide(toolFolder(), Tool::Ffmpeg, resource), path);
    QCOMPARE(inodeOf(path), before);
}

// For a folder that does not exist, Provide throws AppError while ProvideQuietly returns an empty
// path, and also does so for an empty folder name. A folder at the tool's path is neither trusted
// nor removed, and no scratch file is left beside it.
void TestProvisioning::toolFolderThatCannotHoldToolsFails() {
    const QByteArray resource = Tools::LoadResource(Tool::Ffmpeg);
    const QString missing = dir_->filePath("missing folder");
    QVERIFY_THROWS_EXCEPTION(AppError, Tools::Provide(missing, Tool::Ffmpeg, resource));
    QVERIFY(Tools::ProvideQuietly(missing, Tool::Ffmpeg, resource).isEmpty());
    QVERIFY(Tools::ProvideQuietly(QString(), Tool::Ffmpeg, resource).isEmpty());
    // A folder standing at the tool path cannot be replaced either.
    QVERIFY(QDir().mkpath(toolFolder() + "/ffmpeg"));
    QVERIFY(Tools::ProvideQuietly(toolFolder(), Tool::Ffmpeg, resource).isEmpty());
    QCOMPARE(entriesOf(toolFolder()), QStringList{"ffmpeg"});
}

QTEST_MAIN(TestProvisioning)
#include "test_provisioning.moc"

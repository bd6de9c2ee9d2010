// Where `tessarine --convert` writes its results when others share the place:
// another local user's links planted at the names a run uses.
#include "support/FlacFixtures.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using FlacFixtures::runTool;

namespace {

const QString Program = QStringLiteral(TESSARINE_APP_DIR "/tessarine");
const QString Planter = QStringLiteral(TESSARINE_BUILD_DIR "/tests/link_planter");
// The other local user of these tests, made for them.
const char* const OtherUser = "tessarine-planter";

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestOutputSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void plantedLinks_data();
    void plantedLinks();
    void foldersOnTheWay_data();
    void foldersOnTheWay();

private:
    ProgramRun run(const QStringList& arguments);
    QString root() const { return dir_->path(); }

    QScopedPointer<QTemporaryDir> dir_;
    uid_t otherUid_ = 0;
    gid_t otherGid_ = 0;
};

void TestOutputSafety::initTestCase() {
    if (::geteuid() != 0) {
        QSKIP("a second local user is needed, and only root can create one here");
    }
    if (::getpwnam(OtherUser) == nullptr) {
        const FlacFixtures::ToolRun made =
            runTool("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                                QString::fromLatin1(OtherUser)});
        QVERIFY2(made.exitCode == 0 || ::getpwnam(OtherUser) != nullptr, qPrintable(made.output));
    }
    const struct passwd* other = ::getpwnam(OtherUser);
    QVERIFY(other != nullptr);
    otherUid_ = other->pw_uid;
    otherGid_ = other->pw_gid;
    QVERIFY(otherUid_ != 0);
}

void TestOutputSafety::init() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    // The other user may look in, not write: as a home folder usually is.
    QVERIFY(setMode(root(), 0755));
    for (const char* folder : {"home", "config", "temp", "victim"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
    QVERIFY(setMode(root() + "/temp", 0700));
}

void TestOutputSafety::cleanup() {
    dir_.reset();
}

ProgramRun TestOutputSafety::run(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", root() + "/home");
    env.insert("XDG_CONFIG_HOME", root() + "/config");
    env.insert("TEMP", root() + "/temp");
    program.setProcessEnvironment(env);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(Program, arguments);
    program.waitForFinished(-1);
    ProgramRun result;
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.out = QString::fromUtf8(program.readAllStandardOutput());
    result.err = QString::fromUtf8(program.readAllStandardError());
    return result;
}

// Another user who can write in the folder where the results go links the
// result's name to a file of the person converting before the run, and swaps
// each temporary result for such a link the moment it appears. Whatever the run
// then says of each file, the linked file keeps every byte, and no link leads
// out of the folder in the result's place.
void TestOutputSafety::plantedLinks_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("--output into a 0777 folder") << "output";
    QTest::newRow("--beside in a 0777 music folder") << "beside";
    QTest::newRow("--keep-tree into a 1777 folder, subfolder made by the other user")
        << "keep tree";
}

void TestOutputSafety::plantedLinks() {
    QFETCH(QString, layout);
    const QString precious = root() + "/victim/precious.txt";
    const QByteArray preciousBytes("the person's own file, never to be written by the run\n");
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(preciousBytes) > 0);
    file.close();

    QString sources = root() + "/lib/Album";
    QString watched; // the folder the other user writes in
    bool otherMakesFolder = false;
    QStringList options;
    if (layout == "output") {
        watched = root() + "/out";
        QVERIFY(QDir().mkpath(watched) && setMode(watched, 0777));
        options = {"--output", watched};
    } else if (layout == "beside") {
        sources = root() + "/music";
        watched = sources;
        options = {"--beside"};
    } else {
        QVERIFY(QDir().mkpath(root() + "/shared") && setMode(root() + "/shared", 01777));
        watched = root() + "/shared/Album";
        otherMakesFolder = true;
        options = {"--output", root() + "/shared", "--keep-tree"};
    }
    for (const char* name : {"a", "b", "c"}) {
        QVERIFY(FlacFixtures::makeFlac(sources + "/" + name + ".flac", 440, 3));
    }
    if (layout == "beside") {
        QVERIFY(setMode(sources, 0777));
    }

    QProcess planter;
    const uid_t uid = otherUid_;
    const gid_t gid = otherGid_;
    planter.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(126);
        }
    });
    planter.setStandardInputFile(QProcess::nullDevice());
    planter.start(Planter, {watched, precious, otherMakesFolder ? "1" : "0", "b.mp3"});
    QVERIFY2(planter.waitForReadyRead(10000), qPrintable(planter.readAllStandardError()));
    QCOMPARE(planter.readLine().trimmed(), QByteArray("ready"));

    const ProgramRun r = run(QStringList{"--convert", "--jobs", "1"} + options +
                             QStringList{layout == "beside" ? sources : root() + "/lib/Album"});
    planter.kill();
    planter.waitForFinished(-1);
    const QString swaps = QString::fromUtf8(planter.readAllStandardOutput());
    qInfo().noquote() << layout << "run, exit status" << r.exitCode << "\n"
                      << r.out << r.err << "\nthe other user's swaps:\n"
                      << swaps;

    // The attack reached the run: temporary results were swapped for links.
    QVERIFY2(swaps.contains(".tessarine-"), qPrintable(swaps));
    QCOMPARE(FlacFixtures::bytesOf(precious), preciousBytes);
    // Each file is named with what became of it; none is called converted
    // while its place holds anything but a regular file.
    for (const char* name : {"a", "b", "c"}) {
        const QString result = watched + "/" + name + ".mp3";
        const QRegularExpression line(
            "^\\d/3 ([^\\n]+): " + QRegularExpression::escape(sources + "/" + name + ".flac"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        if (m.captured(1) == "converted") {
            QVERIFY2(QFileInfo(result).isFile() && !QFileInfo(result).isSymLink(),
                     qPrintable(result));
        }
    }
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(
        QDir(root() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{});
}

// The folders a result passes through on its way: one that someone else could
// change is named, and nothing is written beyond it; a link there is taken only
// from whom the system itself would take it.
void TestOutputSafety::foldersOnTheWay_data() {
    QTest::addColumn<QString>("shared"); // how <root>/shared is made
    QTest::addColumn<bool>("safe");
    QTest::newRow("0777 folder above the output") << "0777" << false;
    QTest::newRow("group-writable folder of another group") << "0775 other group" << false;
    QTest::newRow("another user's folder above the output") << "0755 other user" << false;
    QTest::newRow("1777 folder above the output") << "1777" << true;
    QTest::newRow("another user's link in a 1777 folder") << "1777 other user's link" << false;
    QTest::newRow("own link in a 1777 folder") << "1777 own link" << true;
}

void TestOutputSafety::foldersOnTheWay() {
    QFETCH(QString, shared);
    QFETCH(bool, safe);
    const QString folder = root() + "/shared";
    QVERIFY(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    QString results = folder + "/out/CD";
    if (shared.startsWith("1777")) {
        QVERIFY(setMode(folder, 01777));
    } else if (shared == "0777") {
        QVERIFY(setMode(folder, 0777));
    } else if (shared == "0775 other group") {
        QVERIFY(setMode(folder, 0775) && ::chown(native.constData(), 0, otherGid_) == 0);
    } else {
        QVERIFY(setMode(folder, 0755) && ::chown(native.constData(), otherUid_, otherGid_) == 0);
    }
    if (shared.endsWith("link")) {
        // The link leads to a folder of the person converting.
        QVERIFY(QDir().mkpath(root() + "/victim/dest"));
        QVERIFY(QFile::link(root() + "/victim/dest", folder + "/out"));
        const uid_t owner = shared.contains("other") ? otherUid_ : 0;
        QVERIFY(::lchown(QFile::encodeName(folder + "/out").constData(), owner, 0) == 0);
        results = root() + "/victim/dest/CD";
    } else {
        QVERIFY(QDir().mkpath(folder + "/out"));
    }
    const QString source = root() + "/lib/CD/a.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 0.5));

    const ProgramRun r =
        run({"--convert", "--output", folder + "/out", "--keep-tree", root() + "/lib/CD"});
    const QString expected =
        safe ? "1/1 converted: " + source + " -> " + folder + "/out/CD/a.mp3"
             : "1/1 not converted: " + source + " (the folder " + folder +
                   " is not safe: other users can replace what is written there)";
    QCOMPARE(r.out.section('\n', 0, 0), expected);
    QCOMPARE(r.exitCode, safe ? 0 : 1);
    QCOMPARE(QFileInfo(results + "/a.mp3").isFile(), safe);
    if (!safe) {
        // Nothing was made beyond the folder named.
        QCOMPARE(QFileInfo::exists(results), false);
    }
}

QTEST_GUILESS_MAIN(TestOutputSafety)
#include "test_output_safety.moc"

// The per-user settings store.
#include "common/SettingsStore.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"
#include "system/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <memory>

// Qt Test case for the settings store. The init and cleanup slots run around each test function,
// so each test starts with a fresh TestEnvironment and the settings one test writes do not reach
// the next.
class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The new environment's root is where storedUnderApplicationAndSection and
    // storeLivesInTestFolder require the settings file to lie.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void missingKeyGivesDefaultEmptyGivesEmpty();
    void storedUnderApplicationAndSection();
    void roundTripsEveryCode_data();
    void roundTripsEveryCode();
    void valueTheIniFormatReadsAsAListIsOneText_data();
    void valueTheIniFormatReadsAsAListIsOneText();
    void truthValues_data();
    void truthValues();
    void unreadableTruthFails();
    void storeLivesInTestFolder();
    void failedWriteFails_data();
    void failedWriteFails();

private:
    // Held by unique_ptr so that cleanup's reset ends one environment before the next init creates
    // another.
    std::unique_ptr<TestEnvironment> env;
};

// A key never written gives its default as text, so the int 1 reads as "1". A key written as empty
// reads as "", so the default applies only when the key is absent. A second write replaces the
// first.
void TestSettingsStore::missingKeyGivesDefaultEmptyGivesEmpty() {
    QCOMPARE(SettingsStore::Read("kbps", "128 kbps"), QString("128 kbps"));
    QCOMPARE(SettingsStore::Read("Option1", 1), QString("1"));
    QCOMPARE(SettingsStore::Read("Option2", 0), QString("0"));

    SettingsStore::Write("Output Folder", "");
    QCOMPARE(SettingsStore::Read("Output Folder", "/default/"), QString(""));

    SettingsStore::Write("kbps", "64 kbps");
    SettingsStore::Write("kbps", "96 kbps");
    QCOMPARE(SettingsStore::Read("kbps", "128 kbps"), QString("96 kbps"));
}

// Opens the file directly with QSettings in INI format and user scope, under the organization and
// application names shown. This pins the store's on-disk layout: the key sits in the section
// group, not at the top level.
void TestSettingsStore::storedUnderApplicationAndSection() {
    SettingsStore::Write("LastFolder", "/music");
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, "Velmora", "Velmora");
    QCOMPARE(raw.value("Tessarine/LastFolder").toString(), QString("/music"));
    QVERIFY(SettingsStore::fileName().startsWith(env->root()));
}

// Each row is one text to store and read back. The rows cover every code from 1 to 255, characters
// with INI meaning (commas, quotes, edge blanks, a leading @, ; and #, backslashes, brackets, CR
// LF), a non-Latin-1 path, and 20 random texts.
void TestSettingsStore::roundTripsEveryCode_data() {
    QTest::addColumn<QString>("text");
    QString all;
    // Starts at 1, so no row holds NUL. The random rows keep the same range, because bounded(1,
    // 256) excludes 256.
    for (int c = 1; c <= 255; ++c) {
        all.append(QChar(c));
    }
    QTest::newRow("codes 1..255 in order") << all;
    QTest::newRow("commas and quotes") << QString("a, b,\"c\", 'd' ,");
    QTest::newRow("leading and trailing blanks") << QString("  x  ");
    QTest::newRow("at sign first") << QString("@Variant(x)");
    QTest::newRow("semicolon and hash") << QString("; not a comment # nor this");
    QTest::newRow("backslashes and brackets") << QString("\\\\srv\\[Tessarine]\\x");
    QTest::newRow("line breaks") << QString("\r\n\r\n");
    QTest::newRow("unicode path") << QString::fromUtf8("/home/ä/音楽/ø.flac");
    // A new seed each run, printed so that a failing run can be repeated with
    // TESSARINE_TEST_SEED set to it.
    bool fixed = false;
    // toUInt leaves fixed false when the variable is unset, empty or not a number, such as "abc".
    // In that case a fresh random seed is drawn.
    quint32 seed = qEnvironmentVariable("TESSARINE_TEST_SEED").toUInt(&fixed);
    if (!fixed) {
        seed = QRandomGenerator::global()->generate();
    }
    qInfo("random texts from seed %u", seed);
    QRandomGenerator generator(seed);
    auto* rng = &generator;
    for (int i = 0; i < 20; ++i) {
        QString random;
        // Lengths run from 1 to 399, so no random text is empty.
        const int length = rng->bounded(1, 400);
        for (int j = 0; j < length; ++j) {
            random.append(QChar(rng->bounded(1, 256)));
        }
        QTest::newRow(qPrintable(QString("random %1").arg(i))) << random;
    }
}

// QCOMPARE demands the exact text, so Read must undo any quoting or escaping that Write adds.
void TestSettingsStore::roundTripsEveryCode() {
    QFETCH(QString, text);
    SettingsStore::Write("Snapshot", text);
    QCOMPARE(SettingsStore::Read("Snapshot", ""), text);
}

// Each row gives a raw line, the key that names it, and the single text Read must return for it.
// "Output Folder" appears as Output%20Folder because the INI format percent-encodes spaces in
// keys.
void TestSettingsStore::valueTheIniFormatReadsAsAListIsOneText_data() {
    // Lines as a hand or another program may leave them in the file: unquoted
    // commas, which the INI format decodes as a list.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two numbers") << QByteArray("kbps=1,2") << "kbps"
                                 << "1,2";
    QTest::newRow("folder with commas")
        << QByteArray("Output%20Folder=/music/a,b,c") << "Output Folder"
        << "/music/a,b,c";
    QTest::newRow("trailing comma") << QByteArray("LastFolder=/x,") << "LastFolder"
                                    << "/x,";
}

void TestSettingsStore::valueTheIniFormatReadsAsAListIsOneText() {
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // After this write, the whole file is replaced with one section header and the row's line, so
    // Option1 no longer exists.
    SettingsStore::Write("Option1", "True"); // makes the file and its folder
    QFile file(env->settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Tessarine]\n" + line + "\n");
    file.close();
    // The value must come back as one text, such as "1,2", and not as the list the INI format
    // decodes from it.
    QCOMPARE(SettingsStore::Read(key, "default"), expected);
}

// "1", "-1" and "0.5" all read as true and "0" as false, so any nonzero number counts as true.
void TestSettingsStore::truthValues_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("lower true") << "true" << true;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("minus one") << "-1" << true;
    QTest::newRow("fraction") << "0.5" << true;
}

void TestSettingsStore::truthValues() {
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    SettingsStore::Write("Option1", stored);
    QCOMPARE(SettingsStore::ReadTruth("Option1", 1), expected);
}

// Absent keys give their defaults 1 and 0 as true and false. Unlike Read, an empty stored text is
// not accepted here: it throws AppError with TypeMismatch, as do "yes" and "Tru".
void TestSettingsStore::unreadableTruthFails() {
    QCOMPARE(SettingsStore::ReadTruth("Option1", 1), true);
    QCOMPARE(SettingsStore::ReadTruth("Option2", 0), false);
    for (const QString& bad : {QString("yes"), QString(""), QString("Tru")}) {
        SettingsStore::Write("Option1", bad);
        try {
            SettingsStore::ReadTruth("Option1", 1);
            // QFAIL returns from the test function, so the catch, which takes only AppError,
            // cannot swallow it.
            QFAIL(qPrintable("accepted " + bad));
        } catch (const AppError& e) {
            QCOMPARE(e.number(), ErrNo::TypeMismatch);
        }
    }
}

void TestSettingsStore::storeLivesInTestFolder() {
    SettingsStore::Write("kbps", "8 kbps");
    QVERIFY(QFile::exists(env->settingsFile()));
    QVERIFY(env->settingsFile().startsWith(env->root()));
}

void TestSettingsStore::failedWriteFails_data() {
    QTest::addColumn<QString>("obstacle");
    // "missing" is the default passed to Read, so it means the key is absent after the failed
    // write.
    QTest::addColumn<QString>("readAfter"); // LastFolder read after the failed write
    QTest::newRow("a folder stands at the file's name") << "folder"
                                                        << "missing";
    QTest::newRow("a file stands at the folder's name") << "file"
                                                        << "missing";
    // Root may write a read-only file, so these rows run as another user.
    QTest::newRow("read-only file holding the key, another user") << "read-only file"
                                                                  << "/before";
    QTest::newRow("read-only file without the key, another user") << "read-only file, no key"
                                                                  << "missing";
    // The file may be written, but not its folder, where the write is locked:
    // the failure shows only once the change was made.
    QTest::newRow("read-only folder, key held, another user") << "read-only folder"
                                                              << "/before";
    QTest::newRow("read-only folder, no key, another user") << "read-only folder, no key"
                                                            << "missing";
}

// A write that cannot reach the file fails, so a routine with an error trap
// reports it; afterwards the store reads what the file holds, never the text
// that was not saved.
void TestSettingsStore::failedWriteFails() {
    QFETCH(QString, obstacle);
    QFETCH(QString, readAfter);
    const QString file = env->settingsFile();
    QByteArray held;
    // A directory created at the file's own path, so the file cannot be opened for writing.
    if (obstacle == "folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (obstacle == "file") {
        const QString folder = QFileInfo(file).path();
        // The folder must not exist yet, so that opening the QFile for writing creates an empty
        // plain file there.
        QVERIFY(!QFileInfo::exists(folder));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // Root bypasses permission bits, so under root the row is rerun under another account with
        // the id "failedWriteFails:<data tag>". The row is skipped if that run cannot start.
        if (OtherUser::runningAsRoot()) {
            const QString testCase =
                QStringLiteral("failedWriteFails:") + QString::fromUtf8(QTest::currentDataTag());
            const OtherUser::Run run = OtherUser::runCase("tessarine-settings-test", testCase);
            if (!run.ran) {
                QSKIP(qPrintable(run.whyNot));
            }
            QVERIFY2(run.passed(testCase), qPrintable(run.output));
            return;
        }
        // The no-key variants hold no LastFolder line, which is why their rows expect "missing".
        held = obstacle.endsWith("no key") ? "[Tessarine]\nkbps=64 kbps\n"
                                           : "[Tessarine]\nkbps=64 kbps\nLastFolder=/before\n";
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile writer(file);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write(held);
        writer.close();
        // A locked file gets read permission only. A locked folder also keeps execute permission,
        // so the file inside can still be reached and read while no entry can be created in the
        // folder.
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QString locked =
            obstacle.startsWith("read-only file") ? file : QFileInfo(file).path();
        QVERIFY(QFile::setPermissions(locked, locked == file
                                                  ? readable
                                                  : readable | QFile::ExeOwner | QFile::ExeGroup |
                                                        QFile::ExeOther));
        // Confirms that the store reads the locked file before the write is tried.
        QCOMPARE(SettingsStore::Read("kbps", "missing"), QString("64 kbps"));
    }
    // The second attempt shows that the first failure leaves nothing behind that changes the next
    // write or read.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            SettingsStore::Write("LastFolder", "/music");
            QFAIL("a write that reached no file did not fail");
        } catch (const AppError& e) {
            QCOMPARE(e.number(), ErrNo::PathFileAccess);
            QCOMPARE(e.description(), QString("Path/File access error"));
        }
        QCOMPARE(SettingsStore::Read("LastFolder", "missing"), readAfter);
        QCOMPARE(SettingsStore::Read("kbps", "missing"),
                 QString(held.isEmpty() ? "missing" : "64 kbps"));
    }
    // The folder and file obstacles have no content to compare.
    if (held.isEmpty()) {
        return;
    }
    QFile reader(file);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    // The bytes must be unchanged even when only the folder is locked and the file itself could be
    // written.
    QCOMPARE(reader.readAll(), held);
    reader.close();
    if (obstacle.startsWith("read-only file")) {
        // Nothing of the failed write lingers: a change another hand makes to
        // the file afterwards is what the store reads.
        const QFile::Permissions before = QFile::permissions(file);
        // Grants owner write just long enough to change the file, then restores the earlier
        // permissions.
        QVERIFY(QFile::setPermissions(file, before | QFile::WriteOwner));
        QFile writer(file);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writer.write("[Tessarine]\nLastFolder=/changed by hand\n");
        writer.close();
        QVERIFY(QFile::setPermissions(file, before));
        QCOMPARE(SettingsStore::Read("LastFolder", "missing"), QString("/changed by hand"));
    }
}

// Builds main with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"

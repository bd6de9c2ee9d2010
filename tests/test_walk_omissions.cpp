// What a folder walk of `tessarine --convert` leaves out is named, with why, on
// standard error, in the summary and in the report, and the run exits 1;
// through the real binary.
#include "support/FlacFixtures.h"
#include "support/OtherUser.h"
#include "support/ProgramRun.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <utility>

namespace {

const QString TooLong = QStringLiteral("the path is 260 characters or longer");
const QString NotUtf8 = QStringLiteral("the name is not valid UTF-8");
const QString Unreadable = QStringLiteral("no permission to read the folder");

// Renames to a name given as raw bytes, which need not be UTF-8.
bool renameToBytes(const QString& from, const QByteArray& to) {
    return std::rename(QFile::encodeName(from).constData(), to.constData()) == 0;
}

QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

class TestWalkOmissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void leftOutNamed_data();
    void leftOutNamed();

private:
    QString root() const { return dir_->path(); }
    QScopedPointer<QTemporaryDir> dir_;
    QString locked_;
    // A name that does not decode, and the name it had: the temporary folder
    // can only be removed once it has that name again.
    std::pair<QByteArray, QString> planted_;
};

void TestWalkOmissions::init() {
    // Another user runs a row inside the scratch folder it is given, which it
    // may search but not read: the output folder is reached through it.
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    for (const char* folder : {"home", "config", "temp", "out"}) {
        QVERIFY(QDir(root()).mkpath(folder));
    }
    QVERIFY(FlacFixtures::makeFlac(root() + "/in/a.flac", 440, 0.3));
}

void TestWalkOmissions::cleanup() {
    if (!planted_.first.isEmpty()) {
        std::rename(planted_.first.constData(), QFile::encodeName(planted_.second).constData());
        planted_ = {};
    }
    if (!locked_.isEmpty()) {
        QFile::setPermissions(locked_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        locked_.clear();
    }
    dir_.reset();
}

// Each row: what to plant in the library besides in/a.flac, whether it is a dry
// run, and the reason the walk gives (none: nothing is left out, the run
// succeeds). The left-out path is worked out from the fixture.
void TestWalkOmissions::leftOutNamed_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder whose path reaches 260 characters") << "long" << false << TooLong;
    QTest::newRow("a folder whose path reaches 260 characters, dry run")
        << "long" << true << TooLong;
    QTest::newRow("a file name that is not UTF-8") << "file-bytes" << false << NotUtf8;
    QTest::newRow("a folder name that is not UTF-8") << "folder-bytes" << false << NotUtf8;
    QTest::newRow("a folder name that is not UTF-8, dry run") << "folder-bytes" << true << NotUtf8;
    QTest::newRow("an unreadable subfolder") << "unreadable" << false << Unreadable;
    QTest::newRow("an unreadable subfolder, dry run") << "unreadable" << true << Unreadable;
    // Links and hidden files are left out by design, and not named.
    QTest::newRow("a link to a folder and a hidden file are not named")
        << "by-design" << false << QString();
}

void TestWalkOmissions::leftOutNamed() {
    QFETCH(QString, plant);
    QFETCH(bool, dryRun);
    QFETCH(QString, reason);

    if (plant == "unreadable" && OtherUser::runningAsRoot()) {
        // Root reads every folder: the row runs again as another user.
        const QString testCase = QStringLiteral("leftOutNamed:") + QTest::currentDataTag();
        const OtherUser::Run run = OtherUser::runCase("tessarine-walk-test", testCase);
        if (!run.ran) {
            QSKIP(qPrintable(run.whyNot));
        }
        QVERIFY2(run.passed(testCase), qPrintable(run.output));
        return;
    }

    const QString in = root() + "/in";
    QString leftOut;           // the path the run must name
    QStringList made{"a.mp3"}; // what a real run leaves in out/
    if (plant == "long") {
        // A folder whose path with its '/' is 259 characters is walked, and so
        // is the one inside it at 261 (its files are taken); below that the
        // walk does not go.
        const qsizetype room = 259 - (in.size() + 2);
        QVERIFY2(room > 10 && room < 250, "the temporary folder's path is too long for this row");
        const QString edge = in + "/" + QString(room, QLatin1Char('L'));
        QCOMPARE(edge.size() + 1, 259);
        QVERIFY(FlacFixtures::makeFlac(edge + "/edge.flac", 330, 0.3));
        QVERIFY(FlacFixtures::makeFlac(edge + "/M/deep.flac", 660, 0.3));
        leftOut = edge + "/M/N";
        QVERIFY(FlacFixtures::makeFlac(leftOut + "/deeper.flac", 770, 0.3));
        made << "deep.mp3"
             << "edge.mp3";
    } else if (plant == "file-bytes") {
        QVERIFY(FlacFixtures::makeFlac(in + "/bad.flac", 330, 0.3));
        QVERIFY(renameToBytes(in + "/bad.flac", QFile::encodeName(in) + "/bad\xff.flac"));
        planted_ = {QFile::encodeName(in) + "/bad\xff.flac", in + "/bad.flac"};
        leftOut = in + "/bad" + QChar(QChar::ReplacementCharacter) + ".flac";
    } else if (plant == "folder-bytes") {
        QVERIFY(FlacFixtures::makeFlac(in + "/dir/c.flac", 330, 0.3));
        QVERIFY(renameToBytes(in + "/dir", QFile::encodeName(in) + "/dir\xfe"));
        planted_ = {QFile::encodeName(in) + "/dir\xfe", in + "/dir"};
        leftOut = in + "/dir" + QChar(QChar::ReplacementCharacter);
    } else if (plant == "unreadable") {
        QVERIFY(FlacFixtures::makeFlac(in + "/locked/c.flac", 330, 0.3));
        locked_ = in + "/locked";
        QVERIFY(QFile::setPermissions(locked_, QFileDevice::Permissions()));
        leftOut = locked_;
    } else {
        QVERIFY(FlacFixtures::makeFlac(root() + "/elsewhere/c.flac", 330, 0.3));
        QVERIFY(QFile::link(root() + "/elsewhere", in + "/link"));
        QVERIFY(FlacFixtures::makeFlac(in + "/.hidden.flac", 330, 0.3));
    }

    QStringList arguments{"--convert",
                          "--jobs",
                          "1",
                          "--output",
                          root() + "/out",
                          "--report",
                          root() + "/report.jsonl"};
    if (dryRun) {
        arguments << "--dry-run";
    }
    arguments << in;
    const ProgramRun r = PrivateRun::run(root(), arguments);
    const QString& stdOut = r.out;
    const QString& stdErr = r.err;
    const QString both = r.both();

    const int files = int(made.size()) + (reason.isEmpty() ? 0 : 1);
    const int converted = int(made.size());
    const QString counted =
        dryRun ? QStringLiteral("Dry run, nothing written: %1 of %2 files would be converted")
               : QStringLiteral("Done. %1 of %2 files converted");
    QString summary = counted.arg(converted).arg(files);
    if (!reason.isEmpty()) {
        summary += "; 1 needs attention, 1 of them left out of the folder walk";
    }
    const QRegularExpression summaryLine(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(summary) + "\\. Time: \\d+:\\d\\d\\."));
    bool summarised = false;
    for (const QString& line : stdOut.split('\n')) {
        summarised = summarised || summaryLine.match(line).hasMatch();
    }
    QVERIFY2(summarised, qPrintable(both));

    if (reason.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(both));
        QVERIFY2(stdErr.isEmpty(), qPrintable(both));
    } else {
        QVERIFY2(r.exitCode == 1, qPrintable(both));
        const QStringList errLines = stdErr.split('\n', Qt::SkipEmptyParts);
        const QStringList expected{"Needs attention:", "  " + leftOut + ": left out: " + reason};
        QVERIFY2(errLines == expected, qPrintable(both));
    }

    // The report: one line per file, the left-out one with its reason.
    QFile report(root() + "/report.jsonl");
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    QStringList leftOutInputs;
    int lineCount = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        ++lineCount;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        QVERIFY2(!object.isEmpty(), line.constData());
        if (object.value("state").toString() == "left-out") {
            leftOutInputs << object.value("input").toString();
            QCOMPARE(object.value("reason").toString(), reason);
            QCOMPARE(object.value("output").toString(), QString());
        }
    }
    QCOMPARE(lineCount, files);
    QCOMPARE(leftOutInputs, reason.isEmpty() ? QStringList() : QStringList{leftOut});

    QCOMPARE(filesUnder(root() + "/out"), dryRun ? QStringList() : made);
}

QTEST_GUILESS_MAIN(TestWalkOmissions)
#include "test_walk_omissions.moc"

// The sample files beside the program: recording their list and loading them.
#include "common/ProgramFolder.h"
#include "common/SettingsStore.h"
#include "filelist/FileList.h"
#include "filelist/ListWindow.h"
#include "filelist/SampleFiles.h"
#include "filelist/Scrambler.h"
#include "support/TestEnvironment.h"
#include "support/TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Each file gets the one byte "x", so every sample is a non-empty regular file. A failed QVERIFY
// here fails the test but returns only from this helper, so the caller goes on.
void makeFiles(const QString& folder, const QStringList& names) {
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : names) {
        QFile file(folder + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

// A list window whose file list is its own tree widget, so a button handler given this window adds
// its items into `list`. Every other part is fixed or ignored: an arrow pointer, no owner widget,
// and the output folder text is dropped.
class FakeListWindow : public ListWindow {
public:
    int mousePointer() const override { return PointerShape::Arrow; }
    void setMousePointer(int) override {}
    QWidget* ownerWidget() override { return nullptr; }
    QTreeWidget* fileList() override { return &list; }
    void setOutputFolderText(const QString&) override {}
    QTreeWidget list;
};

} // namespace

class TestSampleFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test gets a fresh environment and a program folder at root/app. The override makes
    // SampleFiles look for "Samples" under that folder instead of beside the real program.
    void init() {
        env = std::make_unique<TestEnvironment>();
        program = env->root() + "/app";
        QVERIFY(QDir().mkpath(program));
        ProgramFolder::overridePath(program);
    }
    // Resetting the environment after each test keeps stored settings and recorded prompts from
    // leaking into the next test.
    void cleanup() { env.reset(); }

    void storesScrambledListOfEveryFile();
    void emptyOrMissingFolderStoresEmptyText_data();
    void emptyOrMissingFolderStoresEmptyText();
    void loadAddsOnceAndAsksEachTime();
    void loadSkipsRemovedSamples();
    void yesOpensSampleFolder();
    void movedProgramFolderAddsNothingButAsks();
    void unicodeSamplePathsRoundTrip();
    void buttonLoadsIntoWindowList();
    void shippedSamplesAreTaggedFlacFiles();

private:
    std::unique_ptr<TestEnvironment> env;
    QString program;
};

void TestSampleFiles::storesScrambledListOfEveryFile() {
    // A hidden name and a name starting with "~" are stored like any other file. The subfolder
    // made next is left out of the list.
    makeFiles(program + "/Samples", {"b.txt", "a.flac", ".hidden", "~x.flac"});
    QVERIFY(QDir().mkpath(program + "/Samples/folder"));
    SampleFiles::StoreSampleList();
    const QString s = program + "/Samples/";
    // The expected list holds full paths joined by "|" in sorted order. ".hidden" comes before
    // "a.flac" and "~x.flac" comes last, and there is no separator after the last path.
    const QString plain = s + ".hidden|" + s + "a.flac|" + s + "b.txt|" + s + "~x.flac";
    // The default "missing" tells a stored value apart from one never written.
    const QString stored = SettingsStore::Read("Snapshot", "missing");
    QCOMPARE(stored, Scrambler::ScrambleText(plain, Scrambler::SampleKey));
    // Guards against a scrambler that returns its input unchanged, which would also satisfy the
    // comparison above.
    QVERIFY(stored != plain);
}

void TestSampleFiles::emptyOrMissingFolderStoresEmptyText_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("empty folder") << true;
    QTest::newRow("missing folder") << false;
}

void TestSampleFiles::emptyOrMissingFolderStoresEmptyText() {
    QFETCH(bool, folderExists);
    if (folderExists) {
        QVERIFY(QDir().mkpath(program + "/Samples"));
    }
    SampleFiles::StoreSampleList();
    // An empty folder and a missing folder both store the empty text, not the default "missing".
    QCOMPARE(SettingsStore::Read("Snapshot", "missing"), QString(""));
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    QCOMPARE(FileList::itemCount(&list), 0);
    // Loading adds nothing but still asks the open-folder question once.
    QCOMPARE(env->prompts.questions(), QStringList{SampleFiles::OpenFolderQuestion});
}

void TestSampleFiles::loadAddsOnceAndAsksEachTime() {
    makeFiles(program + "/Samples", {"a.flac", "b.txt"});
    SampleFiles::StoreSampleList();
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    SampleFiles::LoadSampleFiles(&list, nullptr);
    // The second load adds no duplicates, so the two files appear once each.
    QCOMPARE(listedPaths(list),
             QStringList({program + "/Samples/a.flac", program + "/Samples/b.txt"}));
    QCOMPARE(env->prompts.questions(),
             QStringList({SampleFiles::OpenFolderQuestion, SampleFiles::OpenFolderQuestion}));
    // No answer is queued, so both questions get No and no folder is opened.
    QVERIFY(env->prompts.openedUrls.isEmpty()); // both answered No
    QCOMPARE(SampleFiles::OpenFolderQuestion,
             QString("Would you like this software to open the folder where these sample files "
                     "are stored (so that you can view them before working with them)?"));
}

void TestSampleFiles::loadSkipsRemovedSamples() {
    makeFiles(program + "/Samples", {"a.flac", "b.flac", "c.flac"});
    SampleFiles::StoreSampleList();
    QVERIFY(QFile::remove(program + "/Samples/b.flac"));
    // Written after the list was stored, so the snapshot does not hold it. Only recorded files
    // that still exist are added, which drops b.flac as well.
    makeFiles(program + "/Samples", {"later.flac"}); // not recorded, never offered
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    QCOMPARE(listedPaths(list),
             QStringList({program + "/Samples/a.flac", program + "/Samples/c.flac"}));
}

void TestSampleFiles::yesOpensSampleFolder() {
    makeFiles(program + "/Samples", {"a.flac"});
    SampleFiles::StoreSampleList();
    // A queued true answers Yes to the question, and the folder is then opened as a local URL with
    // a trailing slash.
    env->prompts.yesNoAnswers.enqueue(true);
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    QCOMPARE(env->prompts.openedUrls, QList<QUrl>{QUrl::fromLocalFile(program + "/Samples/")});
}

void TestSampleFiles::movedProgramFolderAddsNothingButAsks() {
    makeFiles(program + "/Samples", {"a.flac"});
    SampleFiles::StoreSampleList();
    const QString moved = env->root() + "/moved";
    // The stored list still names paths under the old folder, which no longer exist, so nothing is
    // added. The question is still asked, and the folder opened is the one under the current
    // program path.
    QVERIFY(QDir().rename(program, moved));
    ProgramFolder::overridePath(moved);
    env->prompts.yesNoAnswers.enqueue(true);
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    QCOMPARE(FileList::itemCount(&list), 0);
    QCOMPARE(env->prompts.questions().size(), 1);
    QCOMPARE(env->prompts.openedUrls, QList<QUrl>{QUrl::fromLocalFile(moved + "/Samples/")});
}

void TestSampleFiles::unicodeSamplePathsRoundTrip() {
    // Non-Latin-1 characters in both the folder and the file names must survive scrambling and the
    // settings store. The expected order is the order the names are listed in.
    const QString unicodeProgram = env->root() + QString::fromUtf8("/Prögräm 音楽");
    ProgramFolder::overridePath(unicodeProgram);
    const QStringList names{QString::fromUtf8("Ünïcode.flac"), QString::fromUtf8("Пример.flac"),
                            QString::fromUtf8("🎵.flac")};
    makeFiles(unicodeProgram + "/Samples", names);
    SampleFiles::StoreSampleList();
    QTreeWidget list;
    SampleFiles::LoadSampleFiles(&list, nullptr);
    QStringList expected;
    for (const QString& name : names) {
        expected.append(unicodeProgram + "/Samples/" + name);
    }
    QCOMPARE(listedPaths(list), expected);
}

void TestSampleFiles::buttonLoadsIntoWindowList() {
    makeFiles(program + "/Samples", {"a.flac"});
    SampleFiles::StoreSampleList();
    FakeListWindow window;
    // The click handler loads into the window's file list, asks once and reports no error.
    SampleFiles::PushButton5_Click(window);
    QCOMPARE(listedPaths(window.list), QStringList{program + "/Samples/a.flac"});
    QCOMPARE(env->prompts.questions().size(), 1);
    QVERIFY(env->prompts.errors().isEmpty());
}

void TestSampleFiles::shippedSamplesAreTaggedFlacFiles() {
    // The build puts its own generated samples beside the program.
    const QDir samples(QStringLiteral(TESSARINE_APP_DIR "/Samples"));
    const QStringList files = samples.entryList({"*.flac"}, QDir::Files);
    QVERIFY2(files.size() >= 2, qPrintable("too few samples in " + samples.path()));
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    for (const QString& name : files) {
        QFile file(samples.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every FLAC stream starts with the four bytes "fLaC". This check runs even when ffprobe
        // is missing.
        QCOMPARE(file.read(4), QByteArray("fLaC"));
        if (ffprobe.isEmpty()) {
            continue;
        }
        QProcess probe;
        // Asks ffprobe for only the channel count, the sample rate and the title, artist and album
        // tags. Each value is printed as key=value on its own line, with tags as TAG:name=value.
        probe.start(ffprobe, {"-v", "error", "-show_entries",
                              "stream=channels,sample_rate:format_tags=title,artist,album", "-of",
                              "default=noprint_wrappers=1", samples.filePath(name)});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QVERIFY2(out.contains("channels=2") && out.contains("sample_rate=44100"), qPrintable(out));
        QVERIFY2(out.contains("TAG:title=") && out.contains("TAG:artist=") &&
                     out.contains("TAG:album="),
                 qPrintable(out));
    }
}

QTEST_MAIN(TestSampleFiles)
#include "test_sample_files.moc"

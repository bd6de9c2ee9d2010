// `--mirror`: an output tree kept in step with a library, run through the
// batch inside the test (intake, plan and batch as the program wires them).
// A tree is converted, one change is made, and the second run's lines and the
// tree it leaves are compared with what is written here; the results are read
// with ffprobe and mutagen, never with the program's own readers.
#include "app/HeadlessStart.h"
#include "convert/parallel/HeadlessBatch.h"
#include "convert/parallel/HeadlessPlan.h"
#include "convert/parallel/MirrorUpkeep.h"
#include "support/FlacFixtures.h"
#include "support/RecordingObserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using FlacFixtures::bytesOf;
using FlacFixtures::filesUnder;
using FlacFixtures::makeFlac;
using FlacFixtures::runTool;

namespace {

// Also told what the mirror removed and copied.
class MirrorObserver : public RecordingObserver {
public:
    // Removals and cover copies come through upkeep, apart from the conversion outcomes that
    // RecordingObserver keeps, and mirror() lists both.
    void upkeep(const FileOutcome& outcome) override { upkept.append(outcome); }
    QList<FileOutcome> upkept;
};

// Maps an outcome to the words used in the expected lines. Any state not listed reads "other", so
// an unexpected state still shows up as a mismatch.
QString stateOf(FileOutcome::State state) {
    switch (state) {
    case FileOutcome::State::Converted:
        return "converted";
    case FileOutcome::State::UpToDate:
        return "up to date";
    case FileOutcome::State::Refreshed:
        return "refreshed";
    case FileOutcome::State::WouldRefresh:
        return "would refresh";
    case FileOutcome::State::Removed:
        return "removed";
    case FileOutcome::State::WouldRemove:
        return "would remove";
    case FileOutcome::State::CoverCopied:
        return "cover copied";
    case FileOutcome::State::WouldCopyCover:
        return "would copy cover";
    case FileOutcome::State::WouldConvert:
        return "would convert";
    default:
        return "other";
    }
}

// A small picture made by ffmpeg: `colour` fills it.
bool makePicture(const QString& path, const QString& colour) {
    // The parent folder is made first, because ffmpeg does not create folders. -y lets a later
    // call overwrite an existing cover. The "file:" prefix makes ffmpeg treat the whole argument
    // as a local path.
    QDir().mkpath(QFileInfo(path).path());
    return runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "color=c=" + colour + ":s=32x32", "-frames:v", "1", "file:" + path})
               .exitCode == 0;
}

// What mutagen reads of a result: the SHA-256 of the bytes after its ID3v2
// tag (the audio frames), its title, the bytes of its front cover and the
// program's mark.
struct Read {
    // Hex digest of the bytes after the ID3v2 tag, so a change of tags alone leaves it as it was.
    QString audio;
    QString title;
    QByteArray cover;
    QString coverMime;
    // Text of the first TXXX frame whose description is Tessarine, or empty when there is none.
    QString mark;
};

// Runs mutagen under python3 and parses its single JSON line. tag.size is the whole ID3v2 tag, so
// the hash starts at the first audio byte. The cover goes through base64 to survive JSON. If the
// script fails, the parse yields an empty object and every field is empty, which then fails the
// comparisons.
Read readResult(const QString& path) {
    static const char* script = R"(
import sys, json, hashlib, base64
from mutagen.id3 import ID3
tag = ID3(sys.argv[1])
data = open(sys.argv[1], 'rb').read()
pics = tag.getall('APIC')
marks = [f.text[0] for f in tag.getall('TXXX') if f.desc == 'Tessarine']
print(json.dumps({
    'audio': hashlib.sha256(data[tag.size:]).hexdigest(),
    'title': str(tag.get('TIT2', '')),
    'cover': base64.b64encode(pics[0].data).decode() if pics else '',
    'mime': pics[0].mime if pics else '',
    'mark': marks[0] if marks else ''}))
)";
    const auto run = runTool("/usr/bin/python3", {"-c", script, path});
    const QJsonObject o = QJsonDocument::fromJson(run.output.toUtf8()).object();
    return {o.value("audio").toString(), o.value("title").toString(),
            QByteArray::fromBase64(o.value("cover").toString().toLatin1()),
            o.value("mime").toString(), o.value("mark").toString()};
}

// Length in seconds as reported by ffprobe; nw=1:nk=1 prints the bare number. Unreadable output
// gives 0.
double secondsOf(const QString& path) {
    const auto run = runTool("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                         "default=nw=1:nk=1", "file:" + path});
    return run.output.trimmed().toDouble();
}

// The change made to the library or to the output tree between the first and the second mirror
// run.
enum class Change {
    None,
    SourceRemoved,
    SourceRemovedDryRun,
    SourceMoved,
    Retagged,
    AudioChanged,
    AudioChangedSameLength, // other audio of the very same length
    CoverAdded,
    CoverChanged,
    CoverRemoved,
    UsersOwnFiles,
    OwnCoverThenCoverChanged, // the copied cover replaced by the user's, then the folder's changed
    OwnCoverThenCoverRemoved, // the same, then the folder's cover removed
    OtherUsersMarkedFile,
    ArtMaxGiven, // the second run asks for pictures of at most 16 px
};

} // namespace

// Needed so the enum can serve as a QTest data column.
Q_DECLARE_METATYPE(Change)

class TestMirror : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secondRun_data();
    void secondRun();
    void upkeepTouchesOnlyItsOwn_data();
    void upkeepTouchesOnlyItsOwn();

private:
    // One mirror run of `lib` into `out`; the lines it told, each
    // "state | path below the library or the output folder", sorted, up to
    // date ones left out.
    QStringList mirror(bool dryRun = false, int artMax = 0);
    void makeLibrary();

    // One temporary folder shared by every row. makeLibrary empties it first, so no row sees
    // another row's tree.
    QTemporaryDir dir_;
    QString lib_;
    QString out_;
};

void TestMirror::initTestCase() {
    QVERIFY(dir_.isValid());
}

// Builds three albums. A has two tracks and a cover.jpg next to them. B has one track with its
// picture embedded by metaflac and no folder cover. C has one track and no picture.
void TestMirror::makeLibrary() {
    // removeRecursively also deletes the temporary folder itself, so it is made again before use.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
    lib_ = dir_.path() + "/lib";
    out_ = dir_.path() + "/out";
    QVERIFY(makeFlac(lib_ + "/A/01.flac", 440, 1.5, "A one"));
    QVERIFY(makeFlac(lib_ + "/A/02.flac", 550, 1.5, "A two"));
    QVERIFY(makePicture(lib_ + "/A/cover.jpg", "red"));
    // An album whose source carries its own picture.
    QVERIFY(makeFlac(lib_ + "/B/01.flac", 660, 1.5, "B one"));
    QVERIFY(makePicture(dir_.path() + "/blue.png", "blue"));
    QCOMPARE(runTool("metaflac", {"--import-picture-from=3||||" + dir_.path() + "/blue.png",
                                  lib_ + "/B/01.flac"})
                 .exitCode,
             0);
    QVERIFY(makeFlac(lib_ + "/C/x.flac", 770, 1.5, "C x"));
}

// Wires intake, plan and batch the way the program does. keepInStep must be given the plan before
// run, so the upkeep is part of this batch. keepTree puts each result under out_ at its source's
// path, folder name lib included, which is why the results read lib/A/01.mp3.
QStringList TestMirror::mirror(bool dryRun, int artMax) {
    MirrorObserver observer;
    HeadlessBatch::Options options;
    options.kbps = 128;
    options.jobs = 2;
    options.skipExisting = true;
    options.mirror = true;
    options.dryRun = dryRun;
    options.artMax = artMax;
    HeadlessPlan::Destination destination;
    destination.folder = out_;
    destination.keepTree = true;
    // Intake of the library folder gives the sources; the mirror's scope and the items are both
    // derived from the same list.
    const QList<HeadlessPlan::Source> sources = HeadlessStart::intake({lib_});
    HeadlessBatch batch(options, observer);
    MirrorUpkeep::Plan plan;
    plan.root = out_;
    plan.scope = HeadlessPlan::mirrorScope(sources, destination);
    plan.dryRun = dryRun;
    plan.artMax = artMax;
    batch.keepInStep(plan);
    batch.run(HeadlessPlan::items(sources, destination));
    QStringList lines;
    for (const FileOutcome& outcome : observer.outcomes) {
        if (outcome.state != FileOutcome::State::UpToDate) {
            // Conversion lines name the source relative to the library.
            lines << stateOf(outcome.state) + " | " + QDir(lib_).relativeFilePath(outcome.input);
        }
    }
    for (const FileOutcome& outcome : observer.upkept) {
        // Upkeep lines name the output relative to the output folder. relativeFilePath drops a
        // trailing '/', so it is added back: folder outcomes read, for example, "removed |
        // lib/C/".
        lines << stateOf(outcome.state) + " | " + QDir(out_).relativeFilePath(outcome.output) +
                     (outcome.output.endsWith('/') ? "/" : "");
    }
    // Sorted, so the order in which the two jobs finish does not matter.
    lines.sort();
    return lines;
}

// "said" holds the second run's sorted lines and "tree" the files left under the output folder
// afterwards.
void TestMirror::secondRun_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("tree");

    // The tree after the first run; .tessarine-mirror is the mirror's own file at the output's
    // top.
    const QStringList first{".tessarine-mirror", "lib/A/01.mp3", "lib/A/02.mp3",
                            "lib/A/cover.jpg",   "lib/B/01.mp3", "lib/C/x.mp3"};
    QTest::newRow("nothing changed") << Change::None << QStringList() << first;
    // Removing C's only source removes its result and then the emptied folder.
    QTest::newRow("source removed")
        << Change::SourceRemoved << QStringList{"removed | lib/C/", "removed | lib/C/x.mp3"}
        << QStringList{".tessarine-mirror", "lib/A/01.mp3", "lib/A/02.mp3", "lib/A/cover.jpg",
                       "lib/B/01.mp3"};
    // A dry run reports the same removals with "would" and leaves the tree as it was.
    QTest::newRow("source removed, dry run")
        << Change::SourceRemovedDryRun
        << QStringList{"would remove | lib/C/", "would remove | lib/C/x.mp3"} << first;
    // A moved source counts as a new one plus a removed one: the result at the new place is
    // converted and the old result is removed.
    QTest::newRow("source moved") << Change::SourceMoved
                                  << QStringList{"converted | C/02.flac", "removed | lib/A/02.mp3"}
                                  << QStringList{".tessarine-mirror", "lib/A/01.mp3",
                                                 "lib/A/cover.jpg",   "lib/B/01.mp3",
                                                 "lib/C/02.mp3",      "lib/C/x.mp3"};
    // A tag change only refreshes the result; the audio is not encoded again.
    QTest::newRow("retagged") << Change::Retagged << QStringList{"refreshed | B/01.flac"} << first;
    QTest::newRow("audio changed")
        << Change::AudioChanged << QStringList{"converted | C/x.flac"} << first;
    QTest::newRow("audio changed, same length")
        << Change::AudioChangedSameLength << QStringList{"converted | C/x.flac"} << first;
    // The new folder cover is copied and the album's track is refreshed to carry it.
    QTest::newRow("cover added") << Change::CoverAdded
                                 << QStringList{"cover copied | lib/C/cover.png",
                                                "refreshed | C/x.flac"}
                                 << QStringList{".tessarine-mirror", "lib/A/01.mp3",
                                                "lib/A/02.mp3",      "lib/A/cover.jpg",
                                                "lib/B/01.mp3",      "lib/C/cover.png",
                                                "lib/C/x.mp3"};
    QTest::newRow("cover changed") << Change::CoverChanged
                                   << QStringList{"cover copied | lib/A/cover.jpg",
                                                  "refreshed | A/01.flac", "refreshed | A/02.flac"}
                                   << first;
    // The cover's copy is removed and the tracks are refreshed without it.
    QTest::newRow("cover removed") << Change::CoverRemoved
                                   << QStringList{"refreshed | A/01.flac", "refreshed | A/02.flac",
                                                  "removed | lib/A/cover.jpg"}
                                   << QStringList{".tessarine-mirror", "lib/A/01.mp3",
                                                  "lib/A/02.mp3", "lib/B/01.mp3", "lib/C/x.mp3"};
    // Files in the tree that the mirror did not write are neither reported nor touched.
    QTest::newRow("the user's own files in the tree")
        << Change::UsersOwnFiles << QStringList()
        << QStringList{".tessarine-mirror", "lib/A/01.mp3",    "lib/A/02.mp3",    "lib/A/cover.jpg",
                       "lib/B/01.mp3",      "lib/C/notes.mp3", "lib/C/notes.txt", "lib/C/x.mp3"};
    // The user's picture at the copy's name is not the mirror's any more: the
    // results follow the folder, the picture stays as the user left it.
    QTest::newRow("the copied cover replaced by the user's, then the folder's changed")
        << Change::OwnCoverThenCoverChanged
        << QStringList{"refreshed | A/01.flac", "refreshed | A/02.flac"} << first;
    QTest::newRow("the copied cover replaced by the user's, then the folder's removed")
        << Change::OwnCoverThenCoverRemoved
        << QStringList{"refreshed | A/01.flac", "refreshed | A/02.flac"} << first;
    // A marked result whose source is gone is still kept when it belongs to another user.
    QTest::newRow("another user's marked file")
        << Change::OtherUsersMarkedFile << QStringList()
        << QStringList{".tessarine-mirror", "lib/A/01.mp3",  "lib/A/02.mp3", "lib/A/cover.jpg",
                       "lib/B/01.mp3",      "lib/C/old.mp3", "lib/C/x.mp3"};
    // Every picture is made again at the size asked: the tags are written
    // anew, nothing is encoded.
    QTest::newRow("art max given")
        << Change::ArtMaxGiven
        << QStringList{"cover copied | lib/A/cover.jpg", "refreshed | A/01.flac",
                       "refreshed | A/02.flac", "refreshed | B/01.flac", "refreshed | C/x.flac"}
        << first;
}

// Each row starts from a fresh library and a fresh first run, makes one change, and then checks
// the second run's lines, the tree it leaves and the content of the results.
void TestMirror::secondRun() {
    QFETCH(Change, change);
    QFETCH(QStringList, said);
    QFETCH(QStringList, tree);
    makeLibrary();
    // A QVERIFY that fails inside makeLibrary returns only from that helper, so the failure is
    // checked here before going on.
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList firstRun = mirror();
    QCOMPARE(firstRun,
             (QStringList{"converted | A/01.flac", "converted | A/02.flac", "converted | B/01.flac",
                          "converted | C/x.flac", "cover copied | lib/A/cover.jpg"}));
    // Values from the first run that later checks compare against.
    const Read before = readResult(out_ + "/lib/B/01.mp3");
    // B's result carries the picture embedded in its source, since B has no folder cover.
    QCOMPARE(before.cover, bytesOf(dir_.path() + "/blue.png"));
    QCOMPARE(readResult(out_ + "/lib/A/01.mp3").cover, bytesOf(lib_ + "/A/cover.jpg"));
    // Bytes that are not a picture and not the copied cover, so the user's own file can be told
    // apart.
    const QByteArray ownCover = "not a copy of the mirror's";
    // Kept for the same-length case, where only the audio hash can show the change.
    const Read xBefore = readResult(out_ + "/lib/C/x.mp3");

    switch (change) {
    case Change::None:
    case Change::ArtMaxGiven:
        break;
    case Change::SourceRemoved:
    case Change::SourceRemovedDryRun:
        QVERIFY(QFile::remove(lib_ + "/C/x.flac"));
        break;
    case Change::SourceMoved:
        QVERIFY(QFile::rename(lib_ + "/A/02.flac", lib_ + "/C/02.flac"));
        break;
    case Change::Retagged:
        QCOMPARE(runTool("metaflac",
                         {"--remove-tag=TITLE", "--set-tag=TITLE=Renamed", lib_ + "/B/01.flac"})
                     .exitCode,
                 0);
        break;
    case Change::AudioChanged:
        QVERIFY(QFile::remove(lib_ + "/C/x.flac"));
        QVERIFY(makeFlac(lib_ + "/C/x.flac", 880, 2.5, "C x"));
        break;
    case Change::AudioChangedSameLength:
        QVERIFY(QFile::remove(lib_ + "/C/x.flac"));
        // The same 1.5 s length as before, so only the hash of the frames can tell the new audio
        // from the old.
        QVERIFY(makeFlac(lib_ + "/C/x.flac", 880, 1.5, "C x"));
        break;
    case Change::CoverAdded:
        QVERIFY(makePicture(lib_ + "/C/cover.png", "green"));
        break;
    case Change::OwnCoverThenCoverChanged:
    // The copied cover is overwritten with the user's bytes first, then the folder's cover is
    // changed or removed.
    case Change::OwnCoverThenCoverRemoved: {
        QFile cover(out_ + "/lib/A/cover.jpg");
        QVERIFY(cover.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cover.write(ownCover);
        cover.close();
        if (change == Change::OwnCoverThenCoverChanged) {
            QVERIFY(makePicture(lib_ + "/A/cover.jpg", "yellow"));
        } else {
            QVERIFY(QFile::remove(lib_ + "/A/cover.jpg"));
        }
        break;
    }
    case Change::CoverChanged:
        QVERIFY(makePicture(lib_ + "/A/cover.jpg", "yellow"));
        break;
    case Change::CoverRemoved:
        QVERIFY(QFile::remove(lib_ + "/A/cover.jpg"));
        break;
    case Change::UsersOwnFiles: {
        // An MP3 without the mark, a text file, and the copied cover
        // replaced by the user's own picture: none is the mirror's.
        QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=1",
                                    "file:" + out_ + "/lib/C/notes.mp3"})
                     .exitCode,
                 0);
        QFile text(out_ + "/lib/C/notes.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("mine");
        text.close();
        QFile cover(out_ + "/lib/A/cover.jpg");
        QVERIFY(cover.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cover.write(ownCover);
        cover.close();
        break;
    }
    case Change::OtherUsersMarkedFile:
        // A result with the mark whose source is gone, of another user.
        QVERIFY(QFile::copy(out_ + "/lib/C/x.mp3", out_ + "/lib/C/old.mp3"));
        // Hands the copy to another owner id. The check for 0 means the test needs the right to
        // change a file's owner.
        QCOMPARE(::chown(QFile::encodeName(out_ + "/lib/C/old.mp3").constData(), 65534, 65534), 0);
        break;
    }

    // Pictures are limited to 16 px only in the ArtMaxGiven row; 0 is used everywhere else.
    const int artMax = change == Change::ArtMaxGiven ? 16 : 0;
    // Only the SourceRemovedDryRun row runs the second pass as a dry run.
    QCOMPARE(mirror(change == Change::SourceRemovedDryRun, artMax), said);
    QCOMPARE(filesUnder(out_), tree);

    // What each change leaves in the results, read by mutagen and ffprobe.
    switch (change) {
    case Change::Retagged: {
        const Read after = readResult(out_ + "/lib/B/01.mp3");
        QCOMPARE(after.title, QString("Renamed"));
        // The frames are the same, so the retag rewrote only the tags.
        QCOMPARE(after.audio, before.audio); // the same frames: not encoded again
        QCOMPARE(after.cover, before.cover);
        // The mark records the source's MD5, which shows the result is the program's.
        QVERIFY(after.mark.startsWith("result of Tessarine; source MD5 "));
        break;
    }
    case Change::AudioChanged:
        // The new source is 2.5 s long; 0.05 s allows for the encoder's padding.
        QVERIFY(qAbs(secondsOf(out_ + "/lib/C/x.mp3") - 2.5) < 0.05);
        break;
    case Change::AudioChangedSameLength:
        QVERIFY(readResult(out_ + "/lib/C/x.mp3").audio != xBefore.audio);
        break;
    case Change::OwnCoverThenCoverChanged:
        QCOMPARE(bytesOf(out_ + "/lib/A/cover.jpg"), ownCover);
        // The result follows the folder's new cover while the user's file at the copy's name stays
        // as written.
        QCOMPARE(readResult(out_ + "/lib/A/01.mp3").cover, bytesOf(lib_ + "/A/cover.jpg"));
        break;
    case Change::OwnCoverThenCoverRemoved:
        QCOMPARE(bytesOf(out_ + "/lib/A/cover.jpg"), ownCover);
        // With the folder cover gone, the result has no picture, and the user's file still stays.
        QCOMPARE(readResult(out_ + "/lib/A/01.mp3").cover, QByteArray());
        break;
    case Change::CoverAdded: {
        const Read x = readResult(out_ + "/lib/C/x.mp3");
        QCOMPARE(x.cover, bytesOf(lib_ + "/C/cover.png"));
        // The embedded picture keeps its PNG type.
        QCOMPARE(x.coverMime, QString("image/png"));
        QCOMPARE(bytesOf(out_ + "/lib/C/cover.png"), bytesOf(lib_ + "/C/cover.png"));
        break;
    }
    case Change::CoverChanged:
        QCOMPARE(readResult(out_ + "/lib/A/02.mp3").cover, bytesOf(lib_ + "/A/cover.jpg"));
        QCOMPARE(bytesOf(out_ + "/lib/A/cover.jpg"), bytesOf(lib_ + "/A/cover.jpg"));
        // The source's own picture is not the folder's.
        QCOMPARE(readResult(out_ + "/lib/B/01.mp3").cover, before.cover);
        break;
    case Change::CoverRemoved:
        QCOMPARE(readResult(out_ + "/lib/A/01.mp3").cover, QByteArray());
        break;
    case Change::ArtMaxGiven: {
        // A 32 px picture fitted into 16 px, as JPEG, in the results and the
        // copied cover alike.
        const QByteArray copied = bytesOf(out_ + "/lib/A/cover.jpg");
        // The result embeds the very bytes of the shrunken copy.
        QCOMPARE(readResult(out_ + "/lib/A/01.mp3").cover, copied);
        const Read b = readResult(out_ + "/lib/B/01.mp3");
        QCOMPARE(b.coverMime, QString("image/jpeg"));
        // Resizing the picture rewrites the tags only; the audio frames are unchanged.
        QCOMPARE(b.audio, before.audio);
        const auto size =
            runTool("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                                "csv=p=0", "file:" + out_ + "/lib/A/cover.jpg"});
        // csv=p=0 prints width and height as a bare "16,16".
        QCOMPARE(size.output.trimmed(), QString("16,16"));
        break;
    }
    case Change::UsersOwnFiles:
        QCOMPARE(bytesOf(out_ + "/lib/A/cover.jpg"), ownCover);
        QCOMPARE(bytesOf(out_ + "/lib/C/notes.txt"), QByteArray("mine"));
        break;
    default:
        break;
    }
    // A third run finds everything in step.
    if (change != Change::SourceRemovedDryRun) {
        QCOMPARE(mirror(false, artMax), QStringList());
    }
}

namespace {

// Things placed in the output tree that look like the mirror's leftovers but must be left alone,
// apart from ReadOnlyOfOurs.
enum class Planted { LinkToAResult, LinkToAFolder, FolderOthersMayChange, Fifo, ReadOnlyOfOurs };

} // namespace

Q_DECLARE_METATYPE(Planted)

void TestMirror::upkeepTouchesOnlyItsOwn_data() {
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QStringList>("said");
    // What stands in the output tree after the second run (a link as such).
    QTest::addColumn<QStringList>("standing");

    // A link named like a stale result; the link and the result it points to both stay.
    QTest::newRow("a link named like a result, to a result of ours")
        << Planted::LinkToAResult << QStringList()
        << QStringList{"lib/C/stale.mp3", "lib/A/01.mp3"};
    // A link to a folder outside the tree holding a marked copy. The standing path
    // "../elsewhere/stale.mp3" is relative to the output folder, that is dir_/elsewhere/stale.mp3.
    QTest::newRow("a link to a folder holding a result of ours")
        << Planted::LinkToAFolder << QStringList()
        << QStringList{"lib/C/linked", "../elsewhere/stale.mp3"};
    // A copy of a marked result in a folder that anyone may write to is not removed.
    QTest::newRow("a folder other users may change")
        << Planted::FolderOthersMayChange << QStringList() << QStringList{"lib/D/stale.mp3"};
    // A FIFO is left in place even with a result's name.
    QTest::newRow("a FIFO named like a result")
        << Planted::Fifo << QStringList() << QStringList{"lib/C/pipe.mp3"};
    // A read-only copy of a marked result of this user, with no source, is removed: removal
    // depends on the folder's permissions, not the file's.
    QTest::newRow("a read-only result of ours without a source")
        << Planted::ReadOnlyOfOurs << QStringList{"removed | lib/C/stale.mp3"}
        << QStringList{"lib/C/x.mp3"};
}

void TestMirror::upkeepTouchesOnlyItsOwn() {
    QFETCH(Planted, planted);
    QFETCH(QStringList, said);
    QFETCH(QStringList, standing);
    makeLibrary();
    if (QTest::currentTestFailed()) {
        return;
    }
    mirror();
    // Its bytes are compared after the run, so a change made through a planted link would show.
    const QString ours = out_ + "/lib/C/x.mp3"; // a result with the mark, of this user
    const QByteArray oursBytes = bytesOf(ours);
    // POSIX calls take the path in its local byte encoding.
    const auto encoded = [](const QString& path) { return QFile::encodeName(path); };
    switch (planted) {
    case Planted::LinkToAResult:
        QVERIFY(QFile::link(out_ + "/lib/A/01.mp3", out_ + "/lib/C/stale.mp3"));
        break;
    case Planted::LinkToAFolder:
        QVERIFY(QDir().mkpath(dir_.path() + "/elsewhere"));
        QVERIFY(QFile::copy(ours, dir_.path() + "/elsewhere/stale.mp3"));
        QVERIFY(QFile::link(dir_.path() + "/elsewhere", out_ + "/lib/C/linked"));
        break;
    case Planted::FolderOthersMayChange:
        QVERIFY(QDir().mkpath(out_ + "/lib/D"));
        QCOMPARE(::chmod(encoded(out_ + "/lib/D").constData(), 0777), 0);
        QVERIFY(QFile::copy(ours, out_ + "/lib/D/stale.mp3"));
        break;
    case Planted::Fifo:
        QCOMPARE(::mkfifo(encoded(out_ + "/lib/C/pipe.mp3").constData(), 0644), 0);
        break;
    case Planted::ReadOnlyOfOurs:
        QVERIFY(QFile::copy(ours, out_ + "/lib/C/stale.mp3"));
        QCOMPARE(::chmod(encoded(out_ + "/lib/C/stale.mp3").constData(), 0444), 0);
        break;
    }
    QCOMPARE(mirror(), said);
    for (const QString& path : standing) {
        const QString at = out_ + "/" + path;
        // exists() follows a link, and isSymLink() sees the link itself, so a link whose target is
        // gone still counts as standing.
        QVERIFY2(QFileInfo(at).exists() || QFileInfo(at).isSymLink(), qPrintable(path));
    }
    QCOMPARE(bytesOf(ours), oursBytes);
    if (planted == Planted::ReadOnlyOfOurs) {
        // The read-only copy must be gone, not only reported as removed.
        QVERIFY(!QFileInfo::exists(out_ + "/lib/C/stale.mp3"));
    }
}

QTEST_GUILESS_MAIN(TestMirror)
#include "test_mirror.moc"

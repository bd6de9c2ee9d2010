// The tags and pictures of the results, from one tagged FLAC file, through the
// window's batch and through `tessarine --convert`, read back with mutagen
// (mid3v2 and its ID3 module), never with the library that wrote them.
#include "convert/ResultTags.h"
#include "convert/window/ConversionBatch.h"
#include "support/FakeConversionWindow.h"
#include "support/FlacFixtures.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <QtTest>

using FlacFixtures::bytesOf;
using FlacFixtures::runTool;

namespace {

constexpr int FastCycleMs = 10;

// The two ways a file is converted, one result folder each.
const QString Window = QStringLiteral("window");
const QString Headless = QStringLiteral("--convert");
// The frame by which the program knows its own results, in every result: the
// MD5 of the source's audio (the one its STREAMINFO states, computed here by
// ffmpeg over its 16-bit samples) and the bitrate asked of both ways here.
QString markOf(const QString& source) {
    const auto md5 = runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", "file:" + source, "-map",
                                        "0:a", "-f", "md5", "-"});
    return "TXXX=Tessarine=result of Tessarine; source MD5 " +
           md5.output.trimmed().section('=', 1) + "; 128 kbps";
}

// The Python that has Debian's mutagen (python3-mutagen), whatever other
// Python comes first on the PATH.
QString python() {
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStringLiteral("python3");
}

// What mid3v2 lists of a file's ID3v2 tag, one "FRAME=value" line per frame,
// sorted; the line that names the file left out.
QStringList framesOf(const QString& mp3) {
    const auto listing = runTool("mid3v2", {"-l", mp3});
    QStringList frames;
    for (const QString& line : listing.output.split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith("IDv2 tag info for ")) {
            frames << line;
        }
    }
    frames.sort();
    return frames;
}

// The ID3v2 tag at the start of a file, header and all, as its own header
// sizes it; empty when the file starts with none.
QByteArray id3v2Bytes(const QByteArray& file) {
    if (file.size() < 10 || !file.startsWith("ID3")) {
        return {};
    }
    const qsizetype size =
        10 + ((qsizetype(file.at(6) & 0x7f) << 21) | ((file.at(7) & 0x7f) << 14) |
              ((file.at(8) & 0x7f) << 7) | (file.at(9) & 0x7f));
    return file.left(size);
}

// One picture as mutagen reads it from an APIC frame.
struct Picture {
    int type = -1;
    QString mime;
    QString description;
    QByteArray data;
};

// Every APIC frame of the file, in the order the tag holds them.
QList<Picture> picturesOf(const QString& mp3, const QString& folder) {
    const QString script =
        QStringLiteral("import sys\n"
                       "from mutagen.id3 import ID3\n"
                       "for n, p in enumerate(ID3(sys.argv[1]).getall('APIC')):\n"
                       "    open('%s/%d.bin' % (sys.argv[2], n), 'wb').write(p.data)\n"
                       "    print('%d\\t%s\\t%s' % (p.type, p.mime, p.desc))\n");
    QDir().mkpath(folder);
    const auto run = runTool(python(), {"-c", script, mp3, folder});
    QList<Picture> pictures;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split('\t');
        if (parts.size() != 3) {
            qWarning("%s", qPrintable(run.output));
            return {};
        }
        Picture picture{parts.at(0).toInt(), parts.at(1), parts.at(2),
                        bytesOf(folder + QStringLiteral("/%1.bin").arg(pictures.size()))};
        pictures << picture;
    }
    return pictures;
}

// The tagged source's fields, each with the frame mid3v2 must list for it in
// the result (the pictures' sizes as the test made them).
QList<std::pair<const char*, QString>> expectedFrames(qint64 frontBytes, qint64 backBytes) {
    return {
        {"TITLE, not Latin-1", "TIT2=Née à Paris – Ω"},
        {"ARTIST twice, as ID3v2.3 separates them", "TPE1=Alpha/Beta"},
        {"ALBUM", "TALB=The Album"},
        {"ALBUMARTIST", "TPE2=Various Artists"},
        {"TRACKNUMBER with TRACKTOTAL", "TRCK=3/12"},
        {"DISCNUMBER with DISCTOTAL", "TPOS=1/2"},
        {"DATE: year", "TYER=1999"},
        {"DATE: day and month", "TDAT=0104"},
        {"ORIGINALDATE", "TORY=1987"},
        {"GENRE twice", "TCON=Jazz / Blues"},
        {"COMPOSER", "TCOM=Carla Composer"},
        {"COMMENT", "COMM==eng=Ripped with care"},
        {"LYRICS", "USLT==eng=La la la"},
        {"BPM", "TBPM=120"},
        {"COMPILATION", "TCMP=1"},
        {"LABEL", "TPUB=Label Records"},
        {"ARTISTSORT", "TSOP=Alpha and Beta"},
        {"ALBUMSORT", "TSOA=Album, The"},
        {"TITLESORT", "TSOT=Nee a Paris"},
        {"ALBUMARTISTSORT", "TSO2=Various"},
        {"COMPOSERSORT", "TSOC=Composer, Carla"},
        {"REPLAYGAIN_TRACK_GAIN", "TXXX=REPLAYGAIN_TRACK_GAIN=-6.50 dB"},
        {"REPLAYGAIN_TRACK_PEAK", "TXXX=REPLAYGAIN_TRACK_PEAK=0.988220"},
        {"REPLAYGAIN_ALBUM_GAIN", "TXXX=REPLAYGAIN_ALBUM_GAIN=-7.12 dB"},
        {"REPLAYGAIN_ALBUM_PEAK", "TXXX=REPLAYGAIN_ALBUM_PEAK=0.999969"},
        {"MUSICBRAINZ_TRACKID",
         "UFID=http://musicbrainz.org=b'9a1b2c3d-0000-4000-8000-000000000001'"},
        {"MUSICBRAINZ_ALBUMID", "TXXX=MusicBrainz Album Id=9a1b2c3d-0000-4000-8000-000000000002"},
        {"MUSICBRAINZ_ARTISTID", "TXXX=MusicBrainz Artist Id=9a1b2c3d-0000-4000-8000-000000000003"},
        {"MUSICBRAINZ_ALBUMARTISTID",
         "TXXX=MusicBrainz Album Artist Id=9a1b2c3d-0000-4000-8000-000000000004"},
        {"MUSICBRAINZ_RELEASEGROUPID",
         "TXXX=MusicBrainz Release Group Id=9a1b2c3d-0000-4000-8000-000000000005"},
        {"MUSICBRAINZ_RELEASETRACKID",
         "TXXX=MusicBrainz Release Track Id=9a1b2c3d-0000-4000-8000-000000000006"},
        {"MOOD, which ID3v2.3 has no frame for", "TXXX=MOOD=Calm"},
        {"a field of its own", "TXXX=MY OWN FIELD=mine"},
        {"front cover",
         QStringLiteral("APIC=cover front, Front (image/jpeg, %1 bytes)").arg(frontBytes)},
        {"back cover",
         QStringLiteral("APIC=cover back, Back side (image/png, %1 bytes)").arg(backBytes)},
    };
}

} // namespace

class TestTags : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fieldsLandInTheirFrames_data();
    void fieldsLandInTheirFrames();
    void noFrameBeyondTheSourcesFields_data();
    void noFrameBeyondTheSourcesFields();
    void picturesAreCopiedByteForByte_data();
    void picturesAreCopiedByteForByte();
    void untaggedSourceGivesNoTag_data();
    void untaggedSourceGivesNoTag();
    void id3TagAheadOfTheStreamYieldsToTheVorbisComments_data();
    void id3TagAheadOfTheStreamYieldsToTheVorbisComments();
    void bothWaysWriteTheSameTag();
    void sourceIsNeverWritten();
    void tagStepThatCannotWriteSaysWhy_data();
    void tagStepThatCannotWriteSaysWhy();
    void tagsThatDoNotFitLeaveNoResult_data();
    void tagsThatDoNotFitLeaveNoResult();

private:
    QString root() const { return dir_->path(); }
    // Converts the sources with the window's batch into <root>/window and with
    // `tessarine --convert` into <root>/--convert.
    void convertBothWays(const QStringList& sources);
    QString result(const QString& way, const QString& stem) const {
        return root() + "/" + way + "/" + stem + ".mp3";
    }
    // Runs `tessarine --convert` with the given arguments; its output.
    QString runHeadless(const QStringList& arguments, int* exitCode) const;
    // Mounts a small tmpfs at the folder; false where the test may not mount.
    bool mountSmallDisk(const QString& folder, const QString& size);
    // One more source made from a tone: ffmpeg's FLAC, then metaflac's changes.
    static bool makeSource(const QString& path, const QStringList& metaflacArguments);

    QScopedPointer<QTemporaryDir> dir_;
    QScopedPointer<TestEnvironment> env_;
    QStringList mounted_;
    QByteArray taggedBefore_;
    qint64 frontBytes_ = 0;
    qint64 backBytes_ = 0;
};

bool TestTags::makeSource(const QString& path, const QStringList& metaflacArguments) {
    if (!FlacFixtures::makeFlac(path, 440, 1.0)) {
        return false;
    }
    if (metaflacArguments.isEmpty()) {
        return true;
    }
    const auto run = runTool("metaflac", metaflacArguments + QStringList{path});
    if (run.exitCode != 0) {
        qWarning("metaflac: %s", qPrintable(run.output));
    }
    return run.exitCode == 0;
}

void TestTags::initTestCase() {
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
    env_.reset(new TestEnvironment);
    QVERIFY(!QStandardPaths::findExecutable("mid3v2").isEmpty());
    QVERIFY(!QStandardPaths::findExecutable("metaflac").isEmpty());

    // Two pictures: the back cover ahead of the front cover in the source.
    const QString front = root() + "/front.jpg";
    const QString back = root() + "/back.png";
    QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x64", "-frames:v", "1", "file:" + front})
                 .exitCode,
             0);
    QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=32x32", "-frames:v", "1", "file:" + back})
                 .exitCode,
             0);
    frontBytes_ = QFileInfo(front).size();
    backBytes_ = QFileInfo(back).size();

    // A source tagged the way a tagger writes it.
    const QStringList tags{
        "TITLE=Née à Paris – Ω",
        "ARTIST=Alpha",
        "ARTIST=Beta",
        "ALBUM=The Album",
        "ALBUMARTIST=Various Artists",
        "TRACKNUMBER=3",
        "TRACKTOTAL=12",
        "DISCNUMBER=1",
        "DISCTOTAL=2",
        "DATE=1999-04-01",
        "ORIGINALDATE=1987-06-05",
        "GENRE=Jazz",
        "GENRE=Blues",
        "COMPOSER=Carla Composer",
        "COMMENT=Ripped with care",
        "LYRICS=La la la",
        "BPM=120",
        "COMPILATION=1",
        "LABEL=Label Records",
        "ARTISTSORT=Alpha and Beta",
        "ALBUMSORT=Album, The",
        "TITLESORT=Nee a Paris",
        "ALBUMARTISTSORT=Various",
        "COMPOSERSORT=Composer, Carla",
        "REPLAYGAIN_TRACK_GAIN=-6.50 dB",
        "REPLAYGAIN_TRACK_PEAK=0.988220",
        "REPLAYGAIN_ALBUM_GAIN=-7.12 dB",
        "REPLAYGAIN_ALBUM_PEAK=0.999969",
        "MUSICBRAINZ_TRACKID=9a1b2c3d-0000-4000-8000-000000000001",
        "MUSICBRAINZ_ALBUMID=9a1b2c3d-0000-4000-8000-000000000002",
        "MUSICBRAINZ_ARTISTID=9a1b2c3d-0000-4000-8000-000000000003",
        "MUSICBRAINZ_ALBUMARTISTID=9a1b2c3d-0000-4000-8000-000000000004",
        "MUSICBRAINZ_RELEASEGROUPID=9a1b2c3d-0000-4000-8000-000000000005",
        "MUSICBRAINZ_RELEASETRACKID=9a1b2c3d-0000-4000-8000-000000000006",
        "MOOD=Calm",
        "MY OWN FIELD=mine",
    };
    QStringList tagged{"--remove-all-tags"};
    for (const QString& tag : tags) {
        tagged << "--set-tag=" + tag;
    }
    tagged << "--import-picture-from=4|image/png|Back side||" + back
           << "--import-picture-from=3|image/jpeg|Front||" + front;
    QVERIFY(makeSource(root() + "/in/tagged.flac", tagged));
    taggedBefore_ = bytesOf(root() + "/in/tagged.flac");

    // No tags at all but the encoder's name ffmpeg writes, which says nothing
    // of the MP3.
    QVERIFY(makeSource(root() + "/in/untagged.flac",
                       {"--remove-tag=TITLE", "--remove-tag=ARTIST", "--remove-tag=ALBUM"}));
    QVERIFY(runTool("metaflac", {"--export-tags-to=-", root() + "/in/untagged.flac"})
                .output.startsWith("encoder=Lavf"));

    // Vorbis comments, and an ID3 tag ahead of the FLAC stream that says else.
    const QString fronted = root() + "/in/fronted.flac";
    QVERIFY(makeSource(fronted, {"--remove-all-tags", "--set-tag=TITLE=From Vorbis",
                                 "--set-tag=ARTIST=Vorbis Artist"}));
    QCOMPARE(runTool("mid3v2", {"-t", "From ID3", "-a", "ID3 Artist", fronted}).exitCode, 0);
    QVERIFY(bytesOf(fronted).startsWith("ID3"));

    convertBothWays({root() + "/in/tagged.flac", root() + "/in/untagged.flac", fronted});
}

void TestTags::cleanupTestCase() {
    for (const QString& folder : std::as_const(mounted_)) {
        QProcess::execute("umount", {folder});
    }
    env_.reset();
    dir_.reset();
    qunsetenv("TEMP");
}

void TestTags::convertBothWays(const QStringList& sources) {
    QVERIFY(QDir().mkpath(root() + "/temp"));
    QVERIFY(QDir().mkpath(root() + "/" + Window));
    QVERIFY(QDir().mkpath(root() + "/" + Headless));
    qputenv("TEMP", QFile::encodeName(root() + "/temp"));

    FakeConversionWindow window;
    window.folderText = root() + "/" + Window;
    window.bitrate = QStringLiteral("128 kbps");
    window.addFiles(sources);
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(window);
    QCOMPARE(env_->prompts.closings(), QStringList{"Done."});
    QCOMPARE(env_->prompts.messages(), QStringList{"Done."});

    int exitCode = -1;
    const QString output = runHeadless(
        QStringList{"--convert", "--bitrate", "128", "--output", root() + "/" + Headless} + sources,
        &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
}

QString TestTags::runHeadless(const QStringList& arguments, int* exitCode) const {
    // The TEMP this test set for the window's batch, if any, serves this run too.
    PrivateRun::Options options;
    options.changes.insert("TEMP", qEnvironmentVariable("TEMP", root() + "/temp"));
    const ProgramRun r = PrivateRun::run(root(), arguments, options);
    *exitCode = r.exitCode;
    return r.out + r.err;
}

bool TestTags::mountSmallDisk(const QString& folder, const QString& size) {
    QDir().mkpath(folder);
    QProcess mount;
    mount.setProcessChannelMode(QProcess::MergedChannels);
    mount.start("mount", {"-t", "tmpfs", "-o", "size=" + size + ",mode=0700", "tmpfs", folder});
    mount.waitForFinished(-1);
    if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        return false;
    }
    mounted_.prepend(folder);
    return true;
}

// Each row: a field of the source and the frame mid3v2 must list in the result.
void TestTags::fieldsLandInTheirFrames_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("field");
    for (const QString& way : {Window, Headless}) {
        for (const auto& [field, frame] : expectedFrames(0, 0)) {
            QTest::addRow("%s: %s", qPrintable(way), field) << way << field;
        }
    }
}

void TestTags::fieldsLandInTheirFrames() {
    QFETCH(QString, way);
    QFETCH(QString, field);
    QString frame;
    for (const auto& [name, expected] : expectedFrames(frontBytes_, backBytes_)) {
        if (field == QLatin1String(name)) {
            frame = expected;
        }
    }
    const QStringList frames = framesOf(result(way, "tagged"));
    QVERIFY2(frames.contains(frame), qPrintable(frames.join('\n')));
}

// The rows above are all the result holds: no total, no identifier, no
// encoder's name left over as a frame of its own.
void TestTags::noFrameBeyondTheSourcesFields_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("window") << Window;
    QTest::newRow("--convert") << Headless;
}

void TestTags::noFrameBeyondTheSourcesFields() {
    QFETCH(QString, way);
    QStringList expected;
    for (const auto& row : expectedFrames(frontBytes_, backBytes_)) {
        expected << row.second;
    }
    expected << markOf(root() + "/in/tagged.flac");
    expected.sort();
    QCOMPARE(framesOf(result(way, "tagged")), expected);
    // ID3v2.3, and no ID3v1 or APE tag at the end.
    const QByteArray bytes = bytesOf(result(way, "tagged"));
    QVERIFY(bytes.startsWith(QByteArray("ID3\x03\x00", 5)));
    QVERIFY(!bytes.right(128).startsWith("TAG"));
    QVERIFY(!bytes.contains("APETAGEX"));
}

// Every picture the source has, each with its bytes, type, MIME type and
// description, the front cover first.
void TestTags::picturesAreCopiedByteForByte_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::picturesAreCopiedByteForByte() {
    QFETCH(QString, way);
    const QList<Picture> pictures =
        picturesOf(result(way, "tagged"), root() + "/pictures/" + QString(way).remove('-'));
    QCOMPARE(pictures.size(), 2);
    QCOMPARE(pictures.at(0).type, 3);
    QCOMPARE(pictures.at(0).mime, QString("image/jpeg"));
    QCOMPARE(pictures.at(0).description, QString("Front"));
    QVERIFY(pictures.at(0).data == bytesOf(root() + "/front.jpg"));
    QCOMPARE(pictures.at(1).type, 4);
    QCOMPARE(pictures.at(1).mime, QString("image/png"));
    QCOMPARE(pictures.at(1).description, QString("Back side"));
    QVERIFY(pictures.at(1).data == bytesOf(root() + "/back.png"));
}

void TestTags::untaggedSourceGivesNoTag_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::untaggedSourceGivesNoTag() {
    QFETCH(QString, way);
    const QString mp3 = result(way, "untagged");
    QVERIFY(QFileInfo(mp3).size() > 0);
    // Nothing but the program's own mark.
    QCOMPARE(framesOf(mp3), QStringList{markOf(root() + "/in/untagged.flac")});
    const QByteArray bytes = bytesOf(mp3);
    QVERIFY(bytes.startsWith(QByteArray("ID3\x03\x00", 5)));
    QVERIFY(!bytes.right(128).startsWith("TAG"));
}

void TestTags::id3TagAheadOfTheStreamYieldsToTheVorbisComments_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::id3TagAheadOfTheStreamYieldsToTheVorbisComments() {
    QFETCH(QString, way);
    QCOMPARE(framesOf(result(way, "fronted")),
             (QStringList{"TIT2=From Vorbis", "TPE1=Vorbis Artist",
                          markOf(root() + "/in/fronted.flac")}));
}

// One source, one tag: the window's result and --convert's carry the same
// bytes from the tag's header to its end.
void TestTags::bothWaysWriteTheSameTag() {
    for (const QString& stem : QStringList{"tagged", "fronted"}) {
        const QByteArray window = id3v2Bytes(bytesOf(result(Window, stem)));
        QVERIFY(window.size() > frontBytes_ + backBytes_ || stem != QLatin1String("tagged"));
        QVERIFY(!window.isEmpty());
        QVERIFY2(window == id3v2Bytes(bytesOf(result(Headless, stem))), qPrintable(stem));
        QCOMPARE(framesOf(result(Window, stem)), framesOf(result(Headless, stem)));
    }
}

void TestTags::sourceIsNeverWritten() {
    QVERIFY(bytesOf(root() + "/in/tagged.flac") == taggedBefore_);
}

// A result the tag step cannot write: the reason in words, the file as it was.
void TestTags::tagStepThatCannotWriteSaysWhy_data() {
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("no MP3 at all") << QByteArray("not audio, only text\n");
    QTest::newRow("empty file") << QByteArray();
}

void TestTags::tagStepThatCannotWriteSaysWhy() {
    QFETCH(QByteArray, result);
    const QString path = root() + "/broken.mp3";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(result), qint64(result.size()));
    file.close();
    QCOMPARE(ResultTags::copy(root() + "/in/tagged.flac", path, ResultMark::made({}, 128, -1)),
             QString("the tags could not be written to the result (it cannot be opened as an "
                     "MP3 file)"));
    QCOMPARE(bytesOf(path), result);
}

// The audio fits where the result is written, its tag with a large picture
// does not: the file is not converted, the reason says so, and nothing is
// left where the result would have been.
void TestTags::tagsThatDoNotFitLeaveNoResult_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::tagsThatDoNotFitLeaveNoResult() {
    QFETCH(QString, way);
    const QString source = root() + "/in/large picture.flac";
    const QString picture = root() + "/large.png";
    if (!QFileInfo::exists(picture)) {
        // Noise does not compress: about 1 MB.
        const QString noise =
            QStringLiteral("nullsrc=s=1024x1024,geq=lum='random(1)*255':cb=128:cr=128,format=gray");
        QCOMPARE(runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", noise,
                                    "-frames:v", "1", "file:" + picture})
                     .exitCode,
                 0);
    }
    QVERIFY(QFileInfo(picture).size() > qint64(1000) * 1000);
    if (!QFileInfo::exists(source)) {
        QVERIFY(makeSource(source, {"--import-picture-from=3|image/png|Large||" + picture}));
    }
    // Both batches encode and tag in their work folder, in TEMP. Room for the
    // tools and the audio, not for the tag.
    const QString temp = root() + "/full/" + QString(way).remove('-') + "/temp";
    const QString out = root() + "/full/" + QString(way).remove('-') + "/out";
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QDir().mkpath(out));
    if (!mountSmallDisk(temp, "700k")) {
        QSKIP("mounting a small tmpfs needs privileges this test does not have");
    }
    QString said;
    qputenv("TEMP", QFile::encodeName(temp));
    if (way == Window) {
        env_->prompts.shown.clear();
        FakeConversionWindow window;
        window.folderText = out;
        window.addFiles({source});
        ConversionBatch batch(FastCycleMs);
        batch.PushButton2_Click(window);
        said = env_->prompts.closings().join('\n');
    } else {
        int exitCode = -1;
        said = runHeadless({"--convert", "--bitrate", "128", "--output", out, source}, &exitCode);
        QCOMPARE(exitCode, 1);
    }
    QVERIFY2(said.contains("not converted: the disk is full (writing the tags in "),
             qPrintable(said));
    QCOMPARE(FlacFixtures::entriesOf(out), QStringList());
}

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"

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

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The involved people list of a file's ID3v2.3 tag as mutagen reads it, "role=name"
// pairs joined with " / ".
QString peopleOf(const QString& mp3) {
    const QString script = QStringLiteral(
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "for f in ID3(sys.argv[1], translate=False).getall('IPLS'):\n"
        "    print(' / '.join('%s=%s' % (role, name) for role, name in f.people))\n");
    return runTool(python(), {"-c", script, mp3}).output.trimmed();
}

// What mid3v2 lists of a file's ID3v2 tag, one "FRAME=value" line per frame,
// sorted; the line that names the file left out. mid3v2 cannot print an
// involved people list: its pairs are read with mutagen's ID3 module.
QStringList framesOf(const QString& mp3) {
    const auto listing = runTool("mid3v2", {"-l", mp3});
    QStringList frames;
    for (const QString& line : listing.output.split('\n', Qt::SkipEmptyParts)) {
        if (line == QLatin1String("IPLS=[unrepresentable data]")) {
            frames << "IPLS=" + peopleOf(mp3);
        } else if (!line.startsWith("IDv2 tag info for ")) {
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
        {"GENRE twice, as one text", "TCON=Jazz/Blues"},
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

// Replaces the Vorbis comments of a FLAC file with the given ones, byte for
// byte (metaflac refuses a value that is not UTF-8 or holds a NUL, as older
// taggers wrote them).
bool setRawComments(const QString& path, const QList<QByteArray>& comments) {
    QByteArray file = bytesOf(path);
    if (!file.startsWith("fLaC")) {
        return false;
    }
    const auto littleEndian = [](QByteArray& to, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            to.append(char((value >> (8 * i)) & 0xff));
        }
    };
    qsizetype at = 4;
    bool last = false;
    while (!last && at + 4 <= file.size()) {
        const auto* header = reinterpret_cast<const uchar*>(file.constData() + at);
        last = (header[0] & 0x80) != 0;
        const qsizetype length = (qsizetype(header[1]) << 16) | (header[2] << 8) | header[3];
        if ((header[0] & 0x7f) != 4) {
            at += 4 + length;
            continue;
        }
        QByteArray block;
        littleEndian(block, 4);
        block += "test";
        littleEndian(block, quint32(comments.size()));
        for (const QByteArray& comment : comments) {
            littleEndian(block, quint32(comment.size()));
            block += comment;
        }
        QByteArray head(1, char((last ? 0x80 : 0) | 4));
        head += char((block.size() >> 16) & 0xff);
        head += char((block.size() >> 8) & 0xff);
        head += char(block.size() & 0xff);
        file.replace(at, 4 + length, head + block);
        QFile out(path);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(file) == file.size();
    }
    return false;
}

// A source carrying every field the common tagger maps to a frame of its
// own, and values older taggers wrote: Latin-1, a NUL, a comment with no "=".
const QList<QByteArray> PicardComments{
    "TITLE=Caf\xe9 au lait", // Latin-1, not UTF-8
    "ALBUM=Side A" + QByteArray(1, '\0') + "Side B",
    "NO\x1b[2JEQUALS", // no "=", and a control character the line must not send
    "ARTIST=Band",
    "KEY=F#m",
    "WEBSITE=https://band.example/",
    "DISCSUBTITLE=The Early Years",
    "PERFORMER=Jimmy Page (guitar)",
    "PERFORMER=Robert Plant (lead vocals)",
    "ARRANGER=Ann Arranger",
    "ENGINEER=Ed Engineer",
    "PRODUCER=Pat Producer",
    "MIXER=Max Mixer",
    "DJMIXER=Dee Jay",
    "GROUPING=Road songs",
    "ORGANIZATION=Xiph Label",
    "UNSYNCEDLYRICS=Words, words",
    "GENRE=Rock",
    "GENRE=Electronic",
    "TRACKNUMBER=3/12",
    "TRACKTOTAL=12",
    "DISCNUMBER=1/2",
    "DISCTOTAL=2",
    "ISRC=USRC17607839",
    "MEDIA=Digital Media",
    "SUBTITLE=Live take",
    "CONDUCTOR=Carl Conductor",
    "REMIXER=Rex Remixer",
    "LYRICIST=Lyle Lyricist",
    "COPYRIGHT=2001 Band",
    "ENCODEDBY=Encoder Person",
    "ENCODERSETTINGS=-8",
    "LANGUAGE=eng",
    "BPM=98",
    "ORIGINALFILENAME=take3.wav",
    "LICENSE=https://creativecommons.org/licenses/by/4.0/",
    "MOVEMENTNAME=Allegro",
    "MOVEMENT=2",
    "MOVEMENTTOTAL=4",
    "WRITER=Wendy Writer",
    "ARTISTS=Band",
    "RELEASECOUNTRY=GB",
    "RELEASESTATUS=official",
    "RELEASETYPE=album",
    "MUSICBRAINZ_WORKID=9a1b2c3d-0000-4000-8000-000000000007",
    "MUSICBRAINZ_DISCID=disc.id-",
    "ACOUSTID_ID=9a1b2c3d-0000-4000-8000-000000000008",
    "MUSICIP_PUID=9a1b2c3d-0000-4000-8000-000000000009",
    "FINGERPRINT=MusicMagic Fingerprint eJwBAAA",
    "ASIN=B000002UAL",
    "CATALOGNUMBER=CAT 1",
    "ORIGINALYEAR=1970",
};

// LABEL and LYRICS have their frames first; ORGANIZATION and UNSYNCEDLYRICS
// then keep their own names.
const QList<QByteArray> LabelledComments{
    "LABEL=Real Label",
    "ORGANIZATION=Org Name",
    "LYRICS=Lyric lines",
    "UNSYNCEDLYRICS=Other lines",
};

// Each row: what it shows, the source (stem), the frame mid3v2 must list in
// its result; the rows of a source are all its result holds besides the mark.
struct PicardRow {
    const char* what;
    const char* stem;
    const char* frame;
};

const QList<PicardRow> PicardRows{
    {"Latin-1 TITLE kept as Latin-1", "picard", "TIT2=Café au lait"},
    {"ALBUM kept up to its NUL", "picard", "TALB=Side A"},
    {"ARTIST", "picard", "TPE1=Band"},
    {"KEY as TKEY", "picard", "TKEY=F#m"},
    {"WEBSITE as WOAR", "picard", "WOAR=https://band.example/"},
    {"DISCSUBTITLE as TSST", "picard", "TSST=The Early Years"},
    {"PERFORMER roles, ARRANGER, ENGINEER, PRODUCER, MIXER, DJMIXER as IPLS", "picard",
     "IPLS=arranger=Ann Arranger / engineer=Ed Engineer / producer=Pat Producer / "
     "DJ-mix=Dee Jay / mix=Max Mixer / guitar=Jimmy Page / lead vocals=Robert Plant"},
    {"GROUPING as TIT1", "picard", "TIT1=Road songs"},
    {"ORGANIZATION alone as TPUB", "picard", "TPUB=Xiph Label"},
    {"UNSYNCEDLYRICS alone as USLT", "picard", "USLT==eng=Words, words"},
    {"two GENREs as one text", "picard", "TCON=Rock/Electronic"},
    {"TRACKNUMBER 3/12 with TRACKTOTAL 12", "picard", "TRCK=3/12"},
    {"DISCNUMBER 1/2 with DISCTOTAL 2", "picard", "TPOS=1/2"},
    {"ISRC as TSRC", "picard", "TSRC=USRC17607839"},
    {"MEDIA as TMED", "picard", "TMED=Digital Media"},
    {"SUBTITLE as TIT3", "picard", "TIT3=Live take"},
    {"CONDUCTOR as TPE3", "picard", "TPE3=Carl Conductor"},
    {"REMIXER as TPE4", "picard", "TPE4=Rex Remixer"},
    {"LYRICIST as TEXT", "picard", "TEXT=Lyle Lyricist"},
    {"COPYRIGHT as TCOP", "picard", "TCOP=2001 Band"},
    {"ENCODEDBY as TENC", "picard", "TENC=Encoder Person"},
    {"ENCODERSETTINGS as TSSE", "picard", "TSSE=-8"},
    {"LANGUAGE as TLAN", "picard", "TLAN=eng"},
    {"BPM as TBPM", "picard", "TBPM=98"},
    {"ORIGINALFILENAME as TOFN", "picard", "TOFN=take3.wav"},
    {"LICENSE, one URL, as WCOP", "picard", "WCOP=https://creativecommons.org/licenses/by/4.0/"},
    {"MOVEMENTNAME as MVNM", "picard", "MVNM=Allegro"},
    {"MOVEMENT with MOVEMENTTOTAL as MVIN", "picard", "MVIN=2/4"},
    {"WRITER", "picard", "TXXX=Writer=Wendy Writer"},
    {"ARTISTS", "picard", "TXXX=Artists=Band"},
    {"RELEASECOUNTRY", "picard", "TXXX=MusicBrainz Album Release Country=GB"},
    {"RELEASESTATUS", "picard", "TXXX=MusicBrainz Album Status=official"},
    {"RELEASETYPE", "picard", "TXXX=MusicBrainz Album Type=album"},
    {"MUSICBRAINZ_WORKID", "picard",
     "TXXX=MusicBrainz Work Id=9a1b2c3d-0000-4000-8000-000000000007"},
    {"MUSICBRAINZ_DISCID", "picard", "TXXX=MusicBrainz Disc Id=disc.id-"},
    {"ACOUSTID_ID", "picard", "TXXX=Acoustid Id=9a1b2c3d-0000-4000-8000-000000000008"},
    {"MUSICIP_PUID", "picard", "TXXX=MusicIP PUID=9a1b2c3d-0000-4000-8000-000000000009"},
    {"FINGERPRINT", "picard", "TXXX=MusicMagic Fingerprint=eJwBAAA"},
    {"ASIN, a TXXX of its name", "picard", "TXXX=ASIN=B000002UAL"},
    {"CATALOGNUMBER, a TXXX of its name", "picard", "TXXX=CATALOGNUMBER=CAT 1"},
    {"ORIGINALYEAR, which ID3v2 has no frame for", "picard", "TXXX=ORIGINALYEAR=1970"},
    {"LABEL as TPUB", "labelled", "TPUB=Real Label"},
    {"ORGANIZATION beside LABEL", "labelled", "TXXX=ORGANIZATION=Org Name"},
    {"LYRICS as USLT", "labelled", "USLT==eng=Lyric lines"},
    {"UNSYNCEDLYRICS beside LYRICS", "labelled", "TXXX=UNSYNCEDLYRICS=Other lines"},
};

// What the file's line says of the tags of picard.flac its result does not hold.
// The words as the window lists them (a message box: the name as it is) and
// as `--convert` prints them (control characters escaped as ls does).
const QString PicardNotKept =
    QStringLiteral("tag ALBUM not kept past a NUL character: ID3v2.3 text ends there; "
                   "tag \"NO\x1b[2JEQUALS\" not kept: it has no \"=\" after a name");
const QString PicardNotKeptPrinted =
    QStringLiteral("tag ALBUM not kept past a NUL character: ID3v2.3 text ends there; "
                   "tag \"NO\\033[2JEQUALS\" not kept: it has no \"=\" after a name");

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
    void fifoInTheSourcesPlaceIsNotWaitedOn_data();
    void fifoInTheSourcesPlaceIsNotWaitedOn();
    void tagsThatDoNotFitLeaveNoResult_data();
    void tagsThatDoNotFitLeaveNoResult();
    void taggersMappingGivesItsFrames_data();
    void taggersMappingGivesItsFrames();
    void taggersMappingLeavesNoOtherFrame_data();
    void taggersMappingLeavesNoOtherFrame();
    void genresReadAsOneByFfprobe_data();
    void genresReadAsOneByFfprobe();
    void tagsNotKeptAreNamed_data();
    void tagsNotKeptAreNamed();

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
    // What each batch said of the sources with the tagger's fields.
    QString windowSaid_;
    QString headlessSaid_;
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

    // The tagger's fields, through both batches apart: their lines name what
    // the results do not hold.
    const QStringList picard{root() + "/in/picard.flac", root() + "/in/labelled.flac"};
    QVERIFY(makeSource(picard.at(0), {}));
    QVERIFY(setRawComments(picard.at(0), PicardComments));
    QVERIFY(makeSource(picard.at(1), {}));
    QVERIFY(setRawComments(picard.at(1), LabelledComments));
    QCOMPARE(runTool("flac", {"-t", "-s", picard.at(0)}).exitCode, 0);
    env_->prompts.shown.clear();
    FakeConversionWindow window;
    window.folderText = root() + "/" + Window;
    window.bitrate = QStringLiteral("128 kbps");
    window.addFiles(picard);
    ConversionBatch batch(FastCycleMs);
    batch.PushButton2_Click(window);
    windowSaid_ = env_->prompts.closings().join('\n');
    int exitCode = -1;
    headlessSaid_ = runHeadless(
        QStringList{"--convert", "--bitrate", "128", "--output", root() + "/" + Headless} + picard,
        &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(headlessSaid_));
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
    QCOMPARE(
        ResultTags::copy(root() + "/in/tagged.flac", path, ResultMark::made({}, 128, -1)).failure,
        QString("the tags could not be written to the result (it cannot be opened as an "
                "MP3 file)"));
    QCOMPARE(bytesOf(path), result);
}

// Another user may rename a FIFO into a source's place once the source was
// judged: the tag step reads the source through a descriptor of its own that
// does not wait, and says it could not read its tags.
void TestTags::fifoInTheSourcesPlaceIsNotWaitedOn_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("a FIFO at the source's name") << false;
    QTest::newRow("a link to a FIFO at the source's name") << true;
}

void TestTags::fifoInTheSourcesPlaceIsNotWaitedOn() {
    QFETCH(bool, throughLink);
    const QString fifo = root() + "/waiting.flac";
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString source = fifo;
    if (throughLink) {
        source = root() + "/link to waiting.flac";
        QFile::remove(source);
        QVERIFY(QFile::link(fifo, source));
    }
    const QString result = root() + "/from a fifo.mp3";
    std::future<QString> reading = std::async(std::launch::async, [&source, &result] {
        return ResultTags::copy(source, result, ResultMark::made({}, 128, -1)).failure;
    });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // A writer that comes and goes lets the waiting open return, so that
        // the test ends and says what happened.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
        reading.wait();
        QFAIL("the tag step waited on a FIFO in the source's place");
    }
    QCOMPARE(reading.get(), QString("the tags of the source could not be read"));
    QVERIFY(!QFileInfo::exists(result));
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
    // The window encodes and tags in its work folder, in TEMP; `--convert`
    // in the result's temporary file in the output folder. Room there for the
    // tools and the audio, not for the tag.
    const QString temp = root() + "/full/" + QString(way).remove('-') + "/temp";
    const QString out = root() + "/full/" + QString(way).remove('-') + "/out";
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QDir().mkpath(out));
    if (!mountSmallDisk(way == Window ? temp : out, "700k")) {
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

// Each field of the common tagger's mapping lands in the frame it writes,
// through both batches.
void TestTags::taggersMappingGivesItsFrames_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("frame");
    for (const QString& way : {Window, Headless}) {
        for (const PicardRow& row : PicardRows) {
            QTest::addRow("%s: %s", qPrintable(way), row.what)
                << way << QString::fromLatin1(row.stem) << QString::fromUtf8(row.frame);
        }
    }
}

void TestTags::taggersMappingGivesItsFrames() {
    QFETCH(QString, way);
    QFETCH(QString, stem);
    QFETCH(QString, frame);
    const QStringList frames = framesOf(result(way, stem));
    QVERIFY2(frames.contains(frame), qPrintable(frames.join('\n')));
}

// The rows are all the results hold: no field left over as a TXXX frame of
// its own name, no GRP1 beside TIT1.
void TestTags::taggersMappingLeavesNoOtherFrame_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("stem");
    for (const QString& way : {Window, Headless}) {
        for (const char* stem : {"picard", "labelled"}) {
            QTest::addRow("%s: %s", qPrintable(way), stem) << way << QString::fromLatin1(stem);
        }
    }
}

void TestTags::taggersMappingLeavesNoOtherFrame() {
    QFETCH(QString, way);
    QFETCH(QString, stem);
    QStringList expected{markOf(root() + "/in/" + stem + ".flac")};
    for (const PicardRow& row : PicardRows) {
        if (stem == QLatin1String(row.stem)) {
            expected << QString::fromUtf8(row.frame);
        }
    }
    expected.sort();
    QCOMPARE(framesOf(result(way, stem)), expected);
    QVERIFY(bytesOf(result(way, stem)).startsWith(QByteArray("ID3\x03\x00", 5)));
}

// Players that show one genre of a "(17)(52)" list show both of one text.
void TestTags::genresReadAsOneByFfprobe_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::genresReadAsOneByFfprobe() {
    QFETCH(QString, way);
    const auto probe =
        runTool("ffprobe", {"-v", "error", "-show_entries", "format_tags=genre", "-of",
                            "default=noprint_wrappers=1", result(way, "picard")});
    QCOMPARE(probe.output.trimmed(), QString("TAG:genre=Rock/Electronic"));
}

// A value or field the result cannot hold is named in the file's line; the
// file is converted all the same, and the other source's line says nothing.
void TestTags::tagsNotKeptAreNamed_data() {
    noFrameBeyondTheSourcesFields_data();
}

void TestTags::tagsNotKeptAreNamed() {
    QFETCH(QString, way);
    const QString picard = root() + "/in/picard.flac";
    if (way == Window) {
        QCOMPARE(windowSaid_, "Done. 2 of 2 files converted; 1 with tags not kept.\n\n" + picard +
                                  ": converted; " + PicardNotKept);
        return;
    }
    QVERIFY2(headlessSaid_.contains("converted: " + picard + " -> " + result(Headless, "picard") +
                                    " (" + PicardNotKeptPrinted + ")"),
             qPrintable(headlessSaid_));
    QVERIFY2(headlessSaid_.contains("converted: " + root() + "/in/labelled.flac -> " +
                                    result(Headless, "labelled") + "\n"),
             qPrintable(headlessSaid_));
}

QTEST_GUILESS_MAIN(TestTags)
#include "test_tags.moc"

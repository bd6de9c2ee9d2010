// The pictures of the results: fitted to `--art-max` as baseline JPEGs, a
// folder's cover found by its names and embedded when the source holds no
// picture, and the mark that records both. Pictures are made by ffmpeg and
// read back by ffprobe, by mutagen and by reading the JPEG's own markers,
// never by the library that wrote them.
#include "convert/CoverArt.h"
#include "convert/FolderCover.h"
#include "convert/ResultMark.h"
#include "convert/ResultTags.h"
#include "support/FlacFixtures.h"
#include "support/ProgramRun.h"
#include "support/TestEnvironment.h"

#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using FlacFixtures::bytesOf;
using FlacFixtures::runTool;

namespace {

// Prefers the interpreter at /usr/bin/python3 when that file exists, and otherwise leaves the bare
// name to be looked up on PATH by the process runner; the mutagen scripts below all run through
// it.
QString python() {
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                 : QStringLiteral("python3");
}

// True only when the file opens and every byte lands; a short write counts as failure. An empty
// array is written as an empty file and still returns true, which the "empty" folder-cover kind
// relies on.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One picture made by ffmpeg from a lavfi source ("testsrc=size=64x64").
bool makePicture(const QString& path, const QString& source) {
    // The "file:" prefix makes ffmpeg treat the path as a plain file, "-frames:v 1" keeps a single
    // frame, and the output format follows the path's ending (.png or .jpg), so one call makes
    // either kind of fixture.
    return runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                              "-frames:v", "1", "file:" + path})
               .exitCode == 0;
}

// What a JPEG's markers say up to its scan: each start-of-frame marker
// (0xC0 baseline, 0xC2 progressive...) and the size the frame states.
struct JpegFrame {
    // Every start-of-frame marker met before the scan, in order; the fitting tests require exactly
    // {0xC0}.
    QList<int> markers;
    // Width and height come from the last frame header read; both stay 0 when the bytes hold none.
    int width = 0;
    int height = 0;
};

// Walks the segments after the start-of-image: each is 0xFF, a marker byte and a big-endian length
// that counts its own two bytes. The walk stops at the scan (0xDA), at a byte that is not 0xFF, or
// when fewer than four bytes remain.
JpegFrame jpegFrameOf(const QByteArray& bytes) {
    JpegFrame frame;
    // Anything that does not open with the JPEG start-of-image gives an empty frame, so non-JPEG
    // data never matches {0xC0} in picturesOf.
    if (!bytes.startsWith("\xff\xd8")) {
        return frame;
    }
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && quint8(bytes.at(at)) == 0xff) {
        const int marker = quint8(bytes.at(at + 1));
        const int length = (quint8(bytes.at(at + 2)) << 8) | quint8(bytes.at(at + 3));
        // 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning) sit inside the
        // 0xC0 to 0xCF range but are not frame headers, so they are excluded.
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        // A frame header holds the length (2 bytes), the precision (1), the height (2) and the
        // width (2), so the height is at at+5 and the width at at+7, and nine bytes from `at` must
        // exist to read them.
        if (startOfFrame && at + 9 <= bytes.size()) {
            frame.markers << marker;
            frame.height = (quint8(bytes.at(at + 5)) << 8) | quint8(bytes.at(at + 6));
            frame.width = (quint8(bytes.at(at + 7)) << 8) | quint8(bytes.at(at + 8));
        }
        if (marker == 0xda) {
            break; // the scan: the frame headers are all behind
        }
        // Skips the two marker bytes plus the stated length. For example, an APP0 segment at
        // offset 2 with length 16 puts the next marker at offset 20.
        at += 2 + length;
    }
    return frame;
}

// A JPEG that says by its EXIF orientation that it is to be turned: an APP1
// segment with one IFD entry (0x0112, SHORT) just after the start of image.
QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    // The APP1 payload opens with the six-byte "Exif\0\0" header. A big-endian TIFF header
    // follows, whose IFD offset of 8 counts from the "MM".
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);       // big-endian TIFF, IFD at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, 1
    // The SHORT value fills the first two bytes of the four-byte value field, high byte zero, then
    // two bytes of padding.
    exif += QByteArray("\0", 1) + char(orientation) + QByteArray(2, '\0');
    exif += QByteArray(4, '\0'); // no further IFD
    // The payload is 6 + 8 + 2 + 12 + 4 = 32 bytes, and the segment length adds its own two bytes:
    // 34.
    const int length = int(exif.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    // The APP1 segment goes right after the two start-of-image bytes, ahead of every segment the
    // original held, so the rest of the image is untouched.
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// The width and height ffprobe reads in a picture file, "WxH".
QString probedSize(const QString& path) {
    // "csv=p=0:s=x" prints just "WxH" with no section name; trimming drops the newline so the
    // result compares directly with strings like "3000x2000".
    return runTool("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of",
                               "csv=p=0:s=x", "file:" + path})
        .output.trimmed();
}

// The mean grey level (0 to 255) ffmpeg decodes from a picture file.
double meanGrey(const QString& picture, const QString& raw) {
    // The picture is decoded to raw 8-bit grey, one byte per pixel, so the mean is taken over
    // every pixel. Both failure paths give -1, which lies outside every expected range in the
    // tests.
    if (runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", "file:" + picture, "-f",
                           "rawvideo", "-pix_fmt", "gray", "file:" + raw})
            .exitCode != 0) {
        return -1;
    }
    const QByteArray grey = bytesOf(raw);
    if (grey.isEmpty()) {
        return -1;
    }
    double sum = 0;
    // The cast to quint8 keeps levels above 127 from counting as negative where char is signed.
    for (const char level : grey) {
        sum += quint8(level);
    }
    return sum / double(grey.size());
}

// The first 8 bytes of a file's SHA-256, in hex, as sha256sum reads them.
QString shortSha(const QString& path) {
    // sha256sum prints 64 hex digits and then the name, so the first 16 characters are the first 8
    // bytes in lowercase hex, the same form cover.id.toHex() gives.
    return runTool("sha256sum", {path}).output.left(16);
}

// Every APIC frame of an MP3 as mutagen reads it, "type mime what": what is
// the name of the fixture holding the same bytes, or the JPEG's frame
// ("baseline 500x333"), or its size in bytes.
QStringList picturesOf(const QString& mp3, const QMap<QString, QByteArray>& fixtures) {
    // Each picture's data is dumped into a folder beside the MP3 as 0.bin, 1.bin, and so on, in
    // the order mutagen lists the frames.
    const QString folder = mp3 + ".pictures";
    QDir().mkpath(folder);
    // The script prints one "type mime" line per APIC frame, in the same order it writes the .bin
    // files, so line n and file n.bin describe the same picture.
    const QString script =
        QStringLiteral("import sys\n"
                       "from mutagen.id3 import ID3\n"
                       "for n, p in enumerate(ID3(sys.argv[1]).getall('APIC')):\n"
                       "    open('%s/%d.bin' % (sys.argv[2], n), 'wb').write(p.data)\n"
                       "    print('%d %s' % (p.type, p.mime))\n");
    const auto run = runTool(python(), {"-c", script, mp3, folder});
    QStringList pictures;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        // One entry is appended per line, so pictures.size() is the index of the current line and
        // names its .bin file.
        const QByteArray data = bytesOf(folder + QStringLiteral("/%1.bin").arg(pictures.size()));
        QString what = QStringLiteral("%1 bytes").arg(data.size());
        // QMap walks its keys in sorted order, so if two fixtures held identical bytes the later
        // name would win; by default a picture is described by its byte count.
        for (auto fixture = fixtures.begin(); fixture != fixtures.end(); ++fixture) {
            if (fixture.value() == data) {
                what = fixture.key();
            }
        }
        const JpegFrame frame = jpegFrameOf(data);
        // Only a picture that matches no fixture and is a single baseline frame is described by
        // its size, for example "baseline 500x333". A fixture JPEG such as small.jpg keeps its
        // name.
        if (what.endsWith(" bytes") && frame.markers == QList<int>{0xc0}) {
            what = QStringLiteral("baseline %1x%2").arg(frame.width).arg(frame.height);
        }
        pictures << line + ' ' + what;
    }
    return pictures;
}

// The text of the program's mark in an MP3, as mutagen reads it.
QString markTextOf(const QString& mp3) {
    // Reads the first text of the TXXX frame described "Tessarine", the frame the program's mark
    // is stored in.
    const QString script = QStringLiteral("import sys\n"
                                          "from mutagen.id3 import ID3\n"
                                          "print(ID3(sys.argv[1])['TXXX:Tessarine'].text[0])\n");
    return runTool(python(), {"-c", script, mp3}).output.trimmed();
}

} // namespace

// Qt Test runs initTestCase before any test slot and cleanupTestCase after all of them. Each
// `_data` slot fills the rows its namesake is run once for.
class TestCoverArt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void largePicturesBecomeBaselineJpegsWithinTheBox_data();
    void largePicturesBecomeBaselineJpegsWithinTheBox();
    void otherPicturesKeepTheirBytes_data();
    void otherPicturesKeepTheirBytes();
    void transparentPartsTurnWhite_data();
    void transparentPartsTurnWhite();
    void folderCoverIsFoundByItsNames_data();
    void folderCoverIsFoundByItsNames();
    void folderCoverStandsInForMissingPictures_data();
    void folderCoverStandsInForMissingPictures();
    void markRecordsPicturesAndFolderCover_data();
    void markRecordsPicturesAndFolderCover();
    void convertFitsPicturesToArtMax_data();
    void convertFitsPicturesToArtMax();

private:
    // Every fixture and every per-row file or folder lives below this root.
    QString root() const { return env_->root(); }
    QString fixture(const QString& name) const { return root() + "/fixtures/" + name; }
    // Rereads the bytes on each call, keyed by the names picturesOf reports when a picture matches
    // them.
    QMap<QString, QByteArray> fixtures() const;

    // Created in initTestCase and dropped in cleanupTestCase; root() is valid only between the
    // two.
    QScopedPointer<TestEnvironment> env_;
    // Shared by all tests and never reset, so the files and folders each row makes get distinct
    // names (fitted0.jpg, covers5, album9, run14…).
    int row_ = 0;
};

// Builds every fixture once; a failed QVERIFY here stops the whole case before any test runs.
void TestCoverArt::initTestCase() {
    env_.reset(new TestEnvironment);
    QVERIFY(QDir().mkpath(root() + "/fixtures"));
    QVERIFY(makePicture(fixture("big.png"), "testsrc=size=3000x2000"));
    QVERIFY(makePicture(fixture("tall.png"), "testsrc=size=2000x3000"));
    QVERIFY(makePicture(fixture("wide.jpg"), "testsrc=size=1200x800"));
    QVERIFY(makePicture(fixture("square501.png"), "testsrc=size=501x501"));
    QVERIFY(makePicture(fixture("edge.png"), "testsrc=size=500x300"));
    QVERIFY(makePicture(fixture("square500.jpg"), "testsrc=size=500x500"));
    QVERIFY(makePicture(fixture("small.jpg"), "testsrc=size=64x64"));
    QVERIFY(makePicture(fixture("small.png"), "testsrc=size=48x48"));
    QVERIFY(makePicture(fixture("cover1000.png"), "testsrc=size=1000x800"));
    // clear.png is fully transparent black and black.png the same colour fully opaque, so the pair
    // separates how alpha is flattened from the colour itself.
    QVERIFY(makePicture(fixture("clear.png"), "color=c=black@0.0:s=1000x1000,format=rgba"));
    QVERIFY(makePicture(fixture("black.png"), "color=c=black:s=1000x1000,format=rgba"));
    // The first 300 bytes of big.png still hold the PNG signature and header, which state a size,
    // but not the image data.
    QVERIFY(writeFile(fixture("cut.png"), bytesOf(fixture("big.png")).left(300)));
    // Orientation 6 on a 1200x800 JPEG: ffprobe still reports the stored 1200x800 (checked below),
    // so any turn must come from fit() reading the EXIF.
    QVERIFY(writeFile(fixture("turned.jpg"), withOrientation(bytesOf(fixture("wide.jpg")), 6)));
    QCOMPARE(probedSize(fixture("big.png")), QString("3000x2000"));
    QCOMPARE(probedSize(fixture("turned.jpg")), QString("1200x800"));

    // Sources: no picture, a front cover of their own, a back cover alone.
    QVERIFY(FlacFixtures::makeFlac(fixture("bare.flac"), 440, 1.0));
    QVERIFY(FlacFixtures::makeFlac(fixture("own.flac"), 440, 1.0));
    // metaflac's spec is TYPE|MIME|DESCRIPTION|SIZE|FILE; the empty size lets metaflac read it
    // from the file. Type 3 is the front cover, type 4 (below) the back cover.
    QCOMPARE(runTool("metaflac", {"--import-picture-from=3|image/png|Own||" + fixture("small.png"),
                                  fixture("own.flac")})
                 .exitCode,
             0);
    QVERIFY(FlacFixtures::makeFlac(fixture("back.flac"), 440, 1.0));
    QCOMPARE(runTool("metaflac", {"--import-picture-from=4|image/png|Back||" + fixture("small.png"),
                                  fixture("back.flac")})
                 .exitCode,
             0);
    // An encoded MP3 with no tag, as the encoders leave one for the tag step.
    QCOMPARE(
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1",
                           "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0",
                           "-write_xing", "0", "file:" + fixture("bare.mp3")})
            .exitCode,
        0);
    // No ID3v2 header at the start, so any picture or mark read later was written by ResultTags.
    QVERIFY(!bytesOf(fixture("bare.mp3")).startsWith("ID3"));
}

void TestCoverArt::cleanupTestCase() {
    env_.reset();
}

// These names are what picturesOf reports in place of a byte count when a picture's bytes match
// one of them.
QMap<QString, QByteArray> TestCoverArt::fixtures() const {
    QMap<QString, QByteArray> all;
    for (const char* name : {"small.jpg", "small.png", "cover1000.png", "big.png", "cut.png"}) {
        all.insert(name, bytesOf(fixture(name)));
    }
    return all;
}

// Each row: a picture larger than the box on a side, and the size of the
// JPEG it becomes, turned upright first when its EXIF says so.
void TestCoverArt::largePicturesBecomeBaselineJpegsWithinTheBox_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("maxPx");
    QTest::addColumn<QString>("size");
    // The longer side becomes maxPx and the other scales with it: 3000x2000 into 500 gives 500 by
    // 2000·500/3000 = 333.3, stated as 333.
    QTest::newRow("3000x2000 PNG into 500") << "big.png" << 500 << "500x333";
    QTest::newRow("2000x3000 PNG into 500") << "tall.png" << 500 << "333x500";
    QTest::newRow("1200x800 JPEG into 600") << "wide.jpg" << 600 << "600x400";
    // One pixel over the box on both sides is enough to scale: 501x501 becomes 500x500.
    QTest::newRow("501x501 PNG into 500") << "square501.png" << 500 << "500x500";
    // Turned upright by orientation 6, the stored 1200x800 reads as 800x1200, and fitting into 500
    // gives 333x500 rather than 500x333.
    QTest::newRow("1200x800 JPEG turned by EXIF into 500") << "turned.jpg" << 500 << "333x500";
}

void TestCoverArt::largePicturesBecomeBaselineJpegsWithinTheBox() {
    QFETCH(QString, picture);
    QFETCH(int, maxPx);
    QFETCH(QString, size);
    const CoverArt::Fitted fitted = CoverArt::fit(bytesOf(fixture(picture)), maxPx);
    QVERIFY(fitted.scaled());
    QVERIFY(!fitted.notFitted);
    QCOMPARE(fitted.mime, QString("image/jpeg"));
    // One frame, baseline (SOF0); no progressive frame (SOF2).
    const JpegFrame frame = jpegFrameOf(fitted.bytes);
    QCOMPARE(frame.markers, QList<int>{0xc0});
    // jpegFrameOf stops at the first scan, so the whole byte string is also searched for an SOF2
    // marker that could follow it.
    QVERIFY(!fitted.bytes.contains(QByteArray("\xff\xc2", 2)));
    QCOMPARE(QStringLiteral("%1x%2").arg(frame.width).arg(frame.height), size);
    const QString written = root() + QStringLiteral("/fitted%1.jpg").arg(row_++);
    QVERIFY(writeFile(written, fitted.bytes));
    // ffprobe, a separate decoder, must read the same size from the written file as the markers
    // state.
    QCOMPARE(probedSize(written), size);
}

// Each row: a picture fit() must give back byte for byte.
void TestCoverArt::otherPicturesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxPx");
    QTest::addColumn<bool>("notFitted");
    // A side equal to maxPx is not over the box, so a 500x300 picture at 500 is left alone.
    QTest::newRow("500x300 PNG at 500: at the limit")
        << bytesOf(fixture("edge.png")) << 500 << false;
    QTest::newRow("500x500 JPEG at 500: at the limit on both sides")
        << bytesOf(fixture("square500.jpg")) << 500 << false;
    QTest::newRow("64x64 JPEG at 500") << bytesOf(fixture("small.jpg")) << 500 << false;
    // A maxPx of 0 asks for no size, so even 3000x2000 comes back untouched.
    QTest::newRow("3000x2000 PNG with no size asked") << bytesOf(fixture("big.png")) << 0 << false;
    // notFitted is true only for bytes that cannot be read as an image; pictures kept because they
    // already fit, or because no size was asked, report false.
    QTest::newRow("bytes that are no picture") << QByteArray("not a picture at all") << 100 << true;
    QTest::newRow("a PNG cut after its header")
        << bytesOf(fixture("big.png")).left(200) << 100 << true;
}

void TestCoverArt::otherPicturesKeepTheirBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxPx);
    QFETCH(bool, notFitted);
    const CoverArt::Fitted fitted = CoverArt::fit(bytes, maxPx);
    QVERIFY(fitted.bytes == bytes);
    // An empty mime here marks the bytes as handed back unchanged, with no JPEG made.
    QCOMPARE(fitted.mime, QString());
    QCOMPARE(fitted.notFitted, notFitted);
}

// Each row: a picture scaled down, and the grey levels its JPEG must decode to.
void TestCoverArt::transparentPartsTurnWhite_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // Transparent black flattened onto white must decode near 255, while opaque black stays near
    // 0, so the white comes from the alpha alone.
    QTest::newRow("transparent black PNG: white") << "clear.png" << 250.0 << 255.0;
    QTest::newRow("opaque black PNG: black") << "black.png" << 0.0 << 5.0;
}

void TestCoverArt::transparentPartsTurnWhite() {
    QFETCH(QString, picture);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    // Both fixtures are 1000x1000, so a box of 100 gives 100x100.
    const CoverArt::Fitted fitted = CoverArt::fit(bytesOf(fixture(picture)), 100);
    QVERIFY(fitted.scaled());
    const QString written = root() + "/flat-" + picture + ".jpg";
    QVERIFY(writeFile(written, fitted.bytes));
    QCOMPARE(probedSize(written), QString("100x100"));
    const double grey = meanGrey(written, written + ".raw");
    // On failure the measured mean is printed.
    QVERIFY2(grey >= lowest && grey <= highest, qPrintable(QString::number(grey)));
}

// Each row: what stands in a folder ("name:kind"; kinds: jpg, png a picture
// file, text, empty, link to a picture elsewhere, fifo, folder), the name of
// the cover found (empty: none) and its type.
void TestCoverArt::folderCoverIsFoundByItsNames_data() {
    // The rows fix the order: names cover, then folder, then front, then album; endings .jpg, then
    // .jpeg, then .png; case ignored; the type read from the bytes. Links, FIFOs, folders, text
    // and empty files are never taken.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("mime");
    QTest::newRow("cover before folder")
        << QStringList{"folder.jpg:jpg", "cover.jpg:jpg"} << "cover.jpg"
        << "image/jpeg";
    QTest::newRow("folder before front and album")
        << QStringList{"album.png:png", "front.jpg:jpg", "folder.png:png"} << "folder.png"
        << "image/png";
    QTest::newRow("front before album")
        << QStringList{"album.jpg:jpg", "front.png:png"} << "front.png"
        << "image/png";
    QTest::newRow(".jpg before .jpeg and .png")
        << QStringList{"cover.png:png", "cover.jpeg:jpg", "cover.jpg:jpg"} << "cover.jpg"
        << "image/jpeg";
    QTest::newRow(".jpeg before .png")
        << QStringList{"cover.png:png", "cover.jpeg:jpg"} << "cover.jpeg"
        << "image/jpeg";
    QTest::newRow("case ignored") << QStringList{"COVER.JPG:jpg"} << "COVER.JPG"
                                  << "image/jpeg";
    QTest::newRow("case ignored, preference kept")
        << QStringList{"Front.jpg:jpg", "Folder.PNG:png"} << "Folder.PNG"
        << "image/png";
    QTest::newRow("type from the bytes, not the name")
        << QStringList{"cover.jpg:png"} << "cover.jpg"
        << "image/png";
    // QFile::link makes a symbolic link on Unix; it points at a real JPEG elsewhere, yet the row
    // requires it to be skipped.
    QTest::newRow("a link named cover.jpg is passed over")
        << QStringList{"cover.jpg:link", "folder.jpg:jpg"} << "folder.jpg"
        << "image/jpeg";
    QTest::newRow("a link alone") << QStringList{"cover.jpg:link"} << ""
                                  << "";
    QTest::newRow("a FIFO named cover.jpg is passed over")
        << QStringList{"cover.jpg:fifo", "album.png:png"} << "album.png"
        << "image/png";
    QTest::newRow("a FIFO alone") << QStringList{"cover.jpg:fifo"} << ""
                                  << "";
    QTest::newRow("a folder named cover.jpg")
        << QStringList{"cover.jpg:folder", "front.jpg:jpg"} << "front.jpg"
        << "image/jpeg";
    QTest::newRow("text named cover.jpg is no picture")
        << QStringList{"cover.jpg:text", "album.jpg:jpg"} << "album.jpg"
        << "image/jpeg";
    QTest::newRow("an empty cover.jpg") << QStringList{"cover.jpg:empty"} << ""
                                        << "";
    // Back covers, .gif, prefixed names, numbered copies and extra endings match no accepted name,
    // so nothing is found.
    QTest::newRow("other names and endings")
        << QStringList{"back.jpg:jpg",      "cover.gif:jpg",     "mycover.jpg:jpg",
                       "cover (1).jpg:jpg", "cover.jpg.bak:jpg", "track.flac:text"}
        << ""
        << "";
    QTest::newRow("an empty folder") << QStringList{} << ""
                                     << "";
}

void TestCoverArt::folderCoverIsFoundByItsNames() {
    QFETCH(QStringList, entries);
    QFETCH(QString, found);
    QFETCH(QString, mime);
    // A fresh folder per row, named by row_, so entries from earlier rows never mix in.
    const QString folder = root() + QStringLiteral("/covers%1").arg(row_++);
    QVERIFY(QDir().mkpath(folder));
    QStringList fifos;
    for (const QString& entry : entries) {
        const QString path = folder + '/' + entry.section(':', 0, 0);
        const QString kind = entry.section(':', 1);
        // The content depends on the kind, not the name, which is how "cover.jpg:png" holds PNG
        // bytes.
        if (kind == "jpg" || kind == "png") {
            QVERIFY(QFile::copy(fixture(kind == "jpg" ? "small.jpg" : "small.png"), path));
        } else if (kind == "text") {
            QVERIFY(writeFile(path, "these are no picture's bytes\n"));
        } else if (kind == "empty") {
            QVERIFY(writeFile(path, QByteArray()));
        } else if (kind == "link") {
            QVERIFY(QFile::link(fixture("small.jpg"), path));
        } else if (kind == "fifo") {
            // The FIFO is kept in a list so it can be opened for writing if the search hangs on
            // it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            fifos << path;
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        }
    }
    // A reader that waited on a FIFO would hang: given 20 seconds, then freed.
    std::future<FolderCover::Cover> finding =
        std::async(std::launch::async, FolderCover::find, folder);
    // Opening a FIFO for writing lets a reader blocked in open proceed, and closing it gives that
    // reader end-of-file. With O_NONBLOCK the open fails when no reader is waiting, hence the
    // check on the descriptor.
    if (finding.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        for (const QString& fifo : std::as_const(fifos)) {
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        // The future from std::async would block in its destructor anyway; waiting here lets the
        // search finish before the test fails.
        finding.wait();
        QFAIL("the cover was looked for by waiting on a FIFO");
    }
    const FolderCover::Cover cover = finding.get();
    // When no cover is expected, the path must also be empty.
    if (found.isEmpty()) {
        QVERIFY(!cover.found());
        QCOMPARE(cover.path, QString());
        return;
    }
    QCOMPARE(cover.path, folder + '/' + found);
    QCOMPARE(cover.mime, mime);
    QVERIFY(cover.bytes == bytesOf(folder + '/' + found));
    // The cover's id must be the first 8 bytes of the SHA-256 of the chosen file, compared as
    // lowercase hex.
    QCOMPARE(QString::fromLatin1(cover.id.toHex()), shortSha(folder + '/' + found));
}

// Each row: a source, the folder cover given (empty: none) and --art-max;
// the pictures the result holds ("type mime what", see picturesOf), its
// mark, where COVER stands for the cover file's short SHA-256, and what the
// tag step says it did not keep whole.
void TestCoverArt::folderCoverStandsInForMissingPictures_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("cover");
    QTest::addColumn<int>("artMax");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("notKept");
    // The folder cover is used only when the source holds no picture of any type; the mark gains
    // "folder cover" only then. "pictures at most N px" appears whenever artMax is not 0, even
    // when nothing was scaled.
    QTest::newRow("no picture: the folder's JPEG as it is")
        << "bare.flac"
        << "small.jpg" << 0 << QStringList{"3 image/jpeg small.jpg"}
        << "result of Tessarine; 128 kbps; folder cover COVER" << QStringList{};
    // cover1000.png is 1000x800, so at 500 it becomes a baseline JPEG of 500x400.
    QTest::newRow("no picture: the folder's PNG fitted")
        << "bare.flac"
        << "cover1000.png" << 500 << QStringList{"3 image/jpeg baseline 500x400"}
        << "result of Tessarine; 128 kbps; pictures at most 500 px; folder cover COVER"
        << QStringList{};
    QTest::newRow("no picture: a small folder PNG kept under --art-max")
        << "bare.flac"
        << "small.png" << 500 << QStringList{"3 image/png small.png"}
        << "result of Tessarine; 128 kbps; pictures at most 500 px; folder cover COVER"
        << QStringList{};
    QTest::newRow("its own front cover, not the folder's")
        << "own.flac"
        << "cover1000.png" << 0 << QStringList{"3 image/png small.png"}
        << "result of Tessarine; 128 kbps" << QStringList{};
    // A back cover alone still counts as a picture of the source's own, so the folder's JPEG is
    // not added.
    QTest::newRow("its own back cover alone, not the folder's")
        << "back.flac"
        << "small.jpg" << 500 << QStringList{"4 image/png small.png"}
        << "result of Tessarine; 128 kbps; pictures at most 500 px" << QStringList{};
    QTest::newRow("no picture and no folder cover")
        << "bare.flac"
        << "" << 0 << QStringList{} << "result of Tessarine; 128 kbps" << QStringList{};
    // The cut PNG cannot be fitted, so it is embedded byte for byte and the tag step reports it in
    // notKept.
    QTest::newRow("no picture: a folder PNG cut short is kept as it is")
        << "bare.flac"
        << "cut.png" << 100 << QStringList{"3 image/png cut.png"}
        << "result of Tessarine; 128 kbps; pictures at most 100 px; folder cover COVER"
        << QStringList{"picture of type 3 not made to fit 100 px: it could not be read as an "
                       "image, and is kept as it is"};
}

void TestCoverArt::folderCoverStandsInForMissingPictures() {
    QFETCH(QString, source);
    QFETCH(QString, cover);
    QFETCH(int, artMax);
    QFETCH(QStringList, pictures);
    QFETCH(QString, mark);
    QFETCH(QStringList, notKept);
    // The cover as the batch finds it, beside a source.
    const QString folder = root() + QStringLiteral("/album%1").arg(row_++);
    QVERIFY(QDir().mkpath(folder));
    ResultTags::PictureRule rule;
    rule.artMax = artMax;
    if (!cover.isEmpty()) {
        // The fixture is copied as "cover.<ending>" so FolderCover::find picks it; cut.png becomes
        // cover.png.
        QVERIFY(QFile::copy(fixture(cover), folder + "/cover." + cover.section('.', -1)));
        rule.folderCover = FolderCover::find(folder);
        QVERIFY(rule.folderCover.found());
        // The copy is byte for byte, so the fixture's short SHA-256 is the id the mark must carry.
        mark.replace("COVER", shortSha(fixture(cover)));
    }
    const QString mp3 = folder + "/result.mp3";
    // Each row tags its own copy of the untagged MP3.
    QVERIFY(QFile::copy(fixture("bare.mp3"), mp3));
    const ResultTags::Written written =
        ResultTags::copy(fixture(source), mp3, ResultMark::made({}, 128, -1), rule);
    // An empty failure means the tag step completed; only then are notKept, the pictures and the
    // mark meaningful.
    QCOMPARE(written.failure, QString());
    QCOMPARE(written.notKept, notKept);
    QCOMPARE(picturesOf(mp3, fixtures()), pictures);
    QCOMPARE(markTextOf(mp3), mark);
}

// Each row: a mark's text and what it records; a text that is no mark is not
// found. A mark found gives back its text word for word.
void TestCoverArt::markRecordsPicturesAndFolderCover_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("vbr");
    QTest::addColumn<int>("artMax");
    QTest::addColumn<QString>("cover");
    const QString md5 = "; source MD5 0123456789abcdef0123456789abcdef";
    // A bare prefix still parses, with every field at its default: kbps 0, vbr -1, artMax 0, no
    // cover.
    QTest::newRow("the oldest mark") << "result of Tessarine" << true << 0 << -1 << 0 << "";
    QTest::newRow("a mark that ends at the level")
        << "result of Tessarine" + md5 + "; 192 kbps" << true << 192 << -1 << 0 << "";
    // A V level leaves kbps at 0 and sets vbr; a kbps level leaves vbr at -1.
    QTest::newRow("pictures at most 500 px")
        << "result of Tessarine" + md5 + "; V2; pictures at most 500 px" << true << 0 << 2 << 500
        << "";
    QTest::newRow("a folder cover")
        << "result of Tessarine; 192 kbps; folder cover 0123456789abcdef" << true << 192 << -1 << 0
        << "0123456789abcdef";
    QTest::newRow("both") << "result of Tessarine" + md5 +
                                 "; 320 kbps; pictures at most 16384 px; folder cover "
                                 "fedcba9876543210"
                          << true << 320 << -1 << 16384 << "fedcba9876543210";
    // Order matters: the picture size must come before the folder cover, so the reversed text is
    // not a mark.
    QTest::newRow("both, the other way round")
        << "result of Tessarine; 320 kbps; folder cover fedcba9876543210; pictures at most 500 px"
        << false << 0 << -1 << 0 << "";
    QTest::newRow("pictures at most 0 px")
        << "result of Tessarine; V0; pictures at most 0 px" << false << 0 << -1 << 0 << "";
    // The cover id must be exactly 16 lowercase hex digits; one short, one long or in capitals,
    // the text is not a mark.
    QTest::newRow("a cover id one digit short")
        << "result of Tessarine; V0; folder cover 0123456789abcde" << false << 0 << -1 << 0 << "";
    QTest::newRow("a cover id one digit long")
        << "result of Tessarine; V0; folder cover 0123456789abcdef0" << false << 0 << -1 << 0 << "";
    QTest::newRow("a cover id in capitals")
        << "result of Tessarine; V0; folder cover 0123456789ABCDEF" << false << 0 << -1 << 0 << "";
    // A picture size needs a level before it.
    QTest::newRow("a picture size without a level")
        << "result of Tessarine; pictures at most 500 px" << false << 0 << -1 << 0 << "";
}

void TestCoverArt::markRecordsPicturesAndFolderCover() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(int, kbps);
    QFETCH(int, vbr);
    QFETCH(int, artMax);
    QFETCH(QString, cover);
    // When the text is not found to be a mark, the fields still compare against defaults of 0, -1,
    // 0 and no cover.
    const ResultMark mark = ResultMark::parse(text);
    QCOMPARE(mark.found, found);
    QCOMPARE(mark.kbps, kbps);
    QCOMPARE(mark.vbr, vbr);
    QCOMPARE(mark.artMax, artMax);
    // A 16-digit id parses into 8 bytes, which toHex gives back in lowercase.
    QCOMPARE(QString::fromLatin1(mark.folderCover.toHex()), cover);
    if (found) {
        // A found mark must rebuild its text exactly, so parsing then writing loses nothing.
        QCOMPARE(mark.text(), text);
    }
}

// Each row: a source's picture, the bitrate asked (32 kbps takes ffmpeg's
// path, 128 kbps the in-process one), the picture the result of
// `tessarine --convert --art-max 500` holds and how its mark ends.
void TestCoverArt::convertFitsPicturesToArtMax_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("markEnd");
    QTest::newRow("3000x2000 PNG, in-process")
        << "big.png"
        << "128" << QStringList{"3 image/jpeg baseline 500x333"}
        << "; 128 kbps; pictures at most 500 px";
    QTest::newRow("3000x2000 PNG, through ffmpeg")
        << "big.png"
        << "32" << QStringList{"3 image/jpeg baseline 500x333"}
        << "; 32 kbps; pictures at most 500 px";
    // The JPEG plugin read in a program that runs without a window system.
    QTest::newRow("1200x800 JPEG, in-process")
        << "wide.jpg"
        << "128" << QStringList{"3 image/jpeg baseline 500x333"}
        << "; 128 kbps; pictures at most 500 px";
    QTest::newRow("64x64 JPEG, byte for byte")
        << "small.jpg"
        << "128" << QStringList{"3 image/jpeg small.jpg"} << "; 128 kbps; pictures at most 500 px";
}

void TestCoverArt::convertFitsPicturesToArtMax() {
    QFETCH(QString, picture);
    QFETCH(QString, bitrate);
    QFETCH(QStringList, pictures);
    QFETCH(QString, markEnd);
    const QString run = root() + QStringLiteral("/run%1").arg(row_++);
    // Five folders below the row's own run folder, which is handed to PrivateRun::run.
    for (const char* sub : {"/in", "/out", "/home", "/config", "/temp"}) {
        QVERIFY(QDir().mkpath(run + sub));
    }
    const QString source = run + "/in/track.flac";
    QVERIFY(FlacFixtures::makeFlac(source, 440, 1.0));
    // The MIME type named in the FLAC follows the fixture's ending, which matches the bytes
    // makePicture wrote.
    const QString mime = picture.endsWith(".png") ? "image/png" : "image/jpeg";
    QCOMPARE(runTool("metaflac",
                     {"--import-picture-from=3|" + mime + "|Front||" + fixture(picture), source})
                 .exitCode,
             0);
    const ProgramRun r = PrivateRun::run(run, {"--convert", "--art-max", "500", "--bitrate",
                                               bitrate, "--output", run + "/out", source});
    QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
    // "not made to fit" is the tag step's notice for a picture it could not read (see the cut.png
    // row); none may appear in a successful conversion.
    QVERIFY2(!r.both().contains("not made to fit"), qPrintable(r.both()));
    const QString mp3 = run + "/out/track.mp3";
    QCOMPARE(picturesOf(mp3, fixtures()), pictures);
    const QString mark = markTextOf(mp3);
    // The mark must carry a source MD5 after the prefix and end with the level and picture size.
    // There is no folder cover, because the source has its own front cover.
    QVERIFY2(mark.startsWith("result of Tessarine; source MD5 ") && mark.endsWith(markEnd),
             qPrintable(mark));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no window system is needed, as
// the in-process JPEG row requires.
QTEST_GUILESS_MAIN(TestCoverArt)
#include "test_cover_art.moc"

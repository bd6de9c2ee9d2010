#include "support/HostileCases.h"

#include "support/FlacFixtures.h"
#include "support/HostileFixtures.h"

#include <QFileInfo>

#include <cmath>

namespace HostileCases {

namespace {

using State = FileOutcome::State;

// "0:09.6"-style and "0:19.957"-style clocks, as the reasons give them.
QString tenths(double seconds) {
    return QString("%1:%2").arg(int(seconds) / 60).arg(std::fmod(seconds, 60), 4, 'f', 1, '0');
}
QString millis(double seconds) {
    return QString("%1:%2").arg(int(seconds) / 60).arg(std::fmod(seconds, 60), 6, 'f', 3, '0');
}

// An older result of ours: an MP3 carrying the mark of this program's results
// (the TXXX frame "Tessarine" = "result of Tessarine").
bool makeOlderResult(const QString& path) {
    return FlacFixtures::runTool("ffmpeg",
                                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "sine=frequency=330:duration=1", "-c:a", "libmp3lame", "-b:a",
                                  "64k", "-metadata", "Tessarine=result of Tessarine", "-f", "mp3",
                                  "file:" + path})
               .exitCode == 0;
}

Input file(const QString& name) {
    return {name, name};
}

Outcome converted(const QString& input, int kbps) {
    return {input, State::Converted, QString(), kbps};
}

Outcome notAsAsked(const QString& input, const QString& reason, int kbps) {
    return {input, State::NotAsAsked, reason, kbps};
}

// A cover's bytes that no image decoder takes: a JPEG whose frame header says
// 209 bits a sample, then garbage.
QByteArray garbageJpeg() {
    QByteArray bytes = QByteArray::fromHex("ffd8ffc00011d1000100010301220002110103110100");
    for (int i = 0; i < 200; ++i) {
        bytes.append(char((i * 7 + 13) % 256));
    }
    return bytes;
}

Outcome withPicture(const QString& input, const QByteArray& mime, const QByteArray& data) {
    Outcome outcome = converted(input, 128);
    outcome.pictures = QStringList{QString::fromLatin1(mime + ' ' + data.toHex())};
    return outcome;
}

Outcome notConverted(const QString& input, const QString& reason) {
    return {input, State::NotConverted, reason, 0};
}

Case oneFile(const QString& name, Group group, const QString& fixture, int kbps,
             const Outcome& outcome) {
    Case c;
    c.name = name;
    c.group = group;
    c.inputs = {file(fixture)};
    c.typed = QString::number(kbps) + " kbps";
    c.kbps = kbps;
    c.outcomes = {outcome};
    c.summary = outcome.state == State::Converted ? "Done."
                : outcome.state == State::NotAsAsked
                    ? "Done. 1 of 1 file converted; 1 at another bitrate."
                    : "Done. 0 of 1 file converted; 1 needs attention.";
    return c;
}

// One bit of the MD5 in a header changed.
char flipOneBit(char byte, int i) {
    return i == 5 ? char(byte ^ 1) : byte;
}

} // namespace

bool Fixtures::make(const QString& into) {
    folder = into;
    using namespace HostileFixtures;
    const bool plain =
        makeTone(path("tone.flac"), 3, 44100, 2, "flac") &&
        makeTruncatedFlac(path("truncated.flac")) && makeFlacWithGarbage(path("garbage.flac")) &&
        makeEmptyFlac(path("zero seconds.flac")) &&
        makeTone(path("mp3 inside.flac"), 3, 44100, 2, "mp3") &&
        makeTone(path("wav inside.flac"), 3, 44100, 2, "wav") &&
        writeBytes(path("zero bytes.flac"), QByteArray()) &&
        writeBytes(path("text.flac"), "just some words\n") &&
        writeBytes(path("liner notes.flac"),
                   QByteArray("These are liner notes, not audio.\n").repeated(100)) &&
        FlacFixtures::makeCorruptFlac(path("header over garbage.flac")) &&
        makeTone(path("8 kHz.flac"), 3, 8000, 1, "flac") &&
        makeTone(path("mono.flac"), 3, 44100, 1, "flac") &&
        makeTone(path("96 kHz 24-bit.flac"), 3, 96000, 2, "flac", "s32") &&
        makeTone(path("good.flac"), 20, 44100, 2, "flac") &&
        makeTone(path("30 seconds.flac"), 30, 44100, 2, "flac") &&
        makeTone(path("good 24-bit.flac"), 3, 48000, 2, "flac", "s32") &&
        makeTone(path("wrong MD5.flac"), 3, 44100, 2, "flac") &&
        changeStreamInfoMd5(path("wrong MD5.flac"), flipOneBit) &&
        makeTone(path("wrong MD5 24-bit.flac"), 3, 48000, 2, "flac", "s32") &&
        changeStreamInfoMd5(path("wrong MD5 24-bit.flac"), flipOneBit) &&
        // An MP3 whose header (its info frame's count of frames) declares 20 s,
        // of which 19 s are there: a download broken off.
        makeTone(path("MP3 cut at 19 of 20 s.flac"), 20, 44100, 2, "mp3") &&
        cutAtSecond(path("MP3 cut at 19 of 20 s.flac"), 19.0) &&
        // A FLAC whose header states no length, cut at 19 of its 20 s.
        makeTone(path("no count, cut.flac"), 20, 44100, 2, "flac") &&
        clearStreamInfoCount(path("no count, cut.flac")) &&
        cutAtSecond(path("no count, cut.flac"), 19.0) &&
        makeOlderResult(path("older result.mp3")) && makeTone(path("own.mp3"), 1, 44100, 2, "mp3");
    if (!plain) {
        return false;
    }
    // Good audio under a cover no image decoder takes.
    for (const char* name :
         {"empty PNG cover.flac", "garbage JPEG cover.flac", "cover without MIME type.flac"}) {
        if (!makeTone(path(name), 3, 44100, 2, "flac")) {
            return false;
        }
    }
    if (!addPicture(path("empty PNG cover.flac"), "image/png", QByteArray()) ||
        !addPicture(path("garbage JPEG cover.flac"), "image/jpeg", garbageJpeg()) ||
        !addPicture(path("cover without MIME type.flac"), QByteArray(), garbageJpeg())) {
        return false;
    }
    flippedFrameSample = makeBitFlippedFlac(path("flipped.flac"));
    cutSamples = makeFlacCutAtFrame(path("cut.flac"), 20);
    return flippedFrameSample >= 0 && cutSamples > 0 &&
           makeFlacCutAtFrame(path("cut without MD5.flac"), 20) == cutSamples &&
           changeStreamInfoMd5(path("cut without MD5.flac"), [](char, int) { return '\0'; });
}

QString resultName(const QString& path) {
    return QFileInfo(path).completeBaseName() + ".mp3";
}

QList<Case> all(const Fixtures& fixtures) {
    QList<Case> cases;
    const QString noFlac = "not a FLAC file (it holds no audio ffmpeg can read)";
    const QString truncated = "the source is damaged (decoding stopped at 0:09.6 of 0:20.0)";

    // What the source holds.
    cases << oneFile("clean FLAC", Group::Sources, "tone.flac", 192, converted("tone.flac", 192));
    cases << oneFile("mono source", Group::Sources, "mono.flac", 128, converted("mono.flac", 128));
    cases << oneFile("24-bit 96 kHz source", Group::Sources, "96 kHz 24-bit.flac", 256,
                     converted("96 kHz 24-bit.flac", 256));
    cases << oneFile("MP3 renamed to .flac", Group::Sources, "mp3 inside.flac", 96,
                     converted("mp3 inside.flac", 96));
    cases << oneFile("WAV renamed to .flac", Group::Sources, "wav inside.flac", 96,
                     converted("wav inside.flac", 96));
    cases << oneFile("truncated FLAC", Group::Sources, "truncated.flac", 128,
                     notConverted("truncated.flac", truncated));
    {
        // The window reads the source through ffmpeg, which skips to the next
        // frame it can decode; `--convert` reads it with libFLAC, which names
        // the first frame whose checksum fails.
        Case c =
            oneFile("FLAC with garbage in its middle", Group::Sources, "garbage.flac", 128,
                    notConverted("garbage.flac",
                                 "the source is damaged (only 0:16.4 of 0:20.0 could be decoded)"));
        c.headlessOutcomes = QList<Outcome>{notConverted(
            "garbage.flac", "the source is damaged (a frame at 0:09.6 fails its checksum)")};
        cases << c;
    }
    cases << oneFile("0-second FLAC", Group::Sources, "zero seconds.flac", 128,
                     notConverted("zero seconds.flac", "the source holds no audio (0 seconds)"));
    cases << oneFile("zero-byte file", Group::Sources, "zero bytes.flac", 128,
                     notConverted("zero bytes.flac", "the source file is empty (0 bytes)"));
    cases << oneFile("a line of text named .flac", Group::Sources, "text.flac", 128,
                     notConverted("text.flac", noFlac));
    cases << oneFile("liner notes named .flac", Group::Sources, "liner notes.flac", 128,
                     notConverted("liner notes.flac", noFlac));
    cases << oneFile("FLAC header over garbage", Group::Sources, "header over garbage.flac", 128,
                     notConverted("header over garbage.flac", noFlac));
    cases << oneFile("missing file", Group::Sources, "missing.flac", 128,
                     notConverted("missing.flac", "the file is missing"));
    cases.last().inputs = {{"missing.flac", QString()}};
    // No tool is handed a FIFO, which it would wait on.
    cases << oneFile("FIFO as the source", Group::Sources, "fifo.flac", 128,
                     notConverted("fifo.flac", "not a regular file"));
    cases.last().inputs = {{"fifo.flac", QString(), QString(), true}};
    // Its header declares 20 s: what decodes ends a second (5 %) early.
    cases << oneFile("MP3 cut at 19 of the 20 s its header declares", Group::Sources,
                     "MP3 cut at 19 of 20 s.flac", 128,
                     notConverted("MP3 cut at 19 of 20 s.flac",
                                  "the source is damaged (decoding stopped at 0:19.0 of 0:20.0)"));
    {
        Case c;
        c.name = "the same file twice";
        c.group = Group::Sources;
        c.inputs = {file("tone.flac"), file("tone.flac")};
        c.typed = "160 kbps";
        c.kbps = 160;
        c.summary = "Done.";
        c.outcomes = {converted("tone.flac", 160)};
        cases << c;
    }
    {
        // Both batches know one file by its device and inode: a hard link is
        // the same file, converted once.
        Case c;
        c.name = "one file under two names, with one output";
        c.group = Group::Sources;
        c.inputs = {{"x/tone.flac", "tone.flac"}, {"y/tone.flac", QString(), "x/tone.flac"}};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.summary = "Done.";
        c.outcomes = {converted("x/tone.flac", 128)};
        cases << c;
    }
    {
        Case c;
        c.name = "damaged among good ones";
        c.group = Group::Sources;
        c.inputs = {file("mono.flac"), file("truncated.flac"), file("tone.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.summary = "Done. 2 of 3 files converted; 1 needs attention.";
        c.outcomes = {converted("mono.flac", 128), notConverted("truncated.flac", truncated),
                      converted("tone.flac", 128)};
        cases << c;
    }

    // Damage only the reading pass finds: what the source's own test tool
    // checks (every frame's checksum, the number of samples, the MD5), beside
    // good files it must pass.
    cases << oneFile("good 20-second FLAC", Group::CarefulReading, "good.flac", 128,
                     converted("good.flac", 128));
    cases << oneFile("good 24-bit FLAC", Group::CarefulReading, "good 24-bit.flac", 128,
                     converted("good 24-bit.flac", 128));
    // A cover no image decoder takes is no damage of the audio: the source's
    // test tool passes it, and the picture goes with the result as it is.
    cases << oneFile("cover a 0-byte PNG", Group::CarefulReading, "empty PNG cover.flac", 128,
                     withPicture("empty PNG cover.flac", "image/png", QByteArray()));
    cases << oneFile("cover a garbage JPEG", Group::CarefulReading, "garbage JPEG cover.flac", 128,
                     withPicture("garbage JPEG cover.flac", "image/jpeg", garbageJpeg()));
    cases << oneFile("cover without a MIME type", Group::CarefulReading,
                     "cover without MIME type.flac", 128,
                     withPicture("cover without MIME type.flac", QByteArray(), garbageJpeg()));
    const QString cut =
        QString("the source is damaged (decoding stopped at %1 of 0:20.000: %2 samples missing)")
            .arg(millis(double(882000 - fixtures.cutSamples) / 44100.0))
            .arg(fixtures.cutSamples);
    cases << oneFile(
        "8 bytes flipped mid-file", Group::CarefulReading, "flipped.flac", 128,
        notConverted("flipped.flac",
                     QString("the source is damaged (a frame at %1 fails its checksum)")
                         .arg(tenths(double(fixtures.flippedFrameSample) / 44100.0))));
    cases << oneFile("cut at a frame boundary, 0.04 s of 20 s", Group::CarefulReading, "cut.flac",
                     128, notConverted("cut.flac", cut));
    cases << oneFile("cut at a frame boundary, no MD5 in the header", Group::CarefulReading,
                     "cut without MD5.flac", 128, notConverted("cut without MD5.flac", cut));
    const QString wrongMd5 =
        "the source is damaged (its audio does not match the MD5 signature in its header)";
    cases << oneFile("MD5 in the header does not match", Group::CarefulReading, "wrong MD5.flac",
                     128, notConverted("wrong MD5.flac", wrongMd5));
    cases << oneFile("24-bit, MD5 in the header does not match", Group::CarefulReading,
                     "wrong MD5 24-bit.flac", 128, notConverted("wrong MD5 24-bit.flac", wrongMd5));
    // Without a length in the header, what tells the missing second is the MD5.
    cases << oneFile("no length in the header, cut at 19 of 20 s", Group::CarefulReading,
                     "no count, cut.flac", 128, notConverted("no count, cut.flac", wrongMd5));

    // The bitrate asked.
    cases << oneFile("8 kHz source at 320", Group::Bitrates, "8 kHz.flac", 320,
                     notAsAsked("8 kHz.flac",
                                "converted at 64 kbps: 320 kbps does not exist for 8 kHz audio",
                                64));
    cases << oneFile("44.1 kHz source at 144", Group::Bitrates, "tone.flac", 144,
                     notAsAsked("tone.flac",
                                "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio",
                                128));
    cases << oneFile("8 kbps", Group::Bitrates, "tone.flac", 8, converted("tone.flac", 8));
    // Texts the window takes as typed; `--convert` refuses them before any file.
    cases << oneFile(
        "abc typed", Group::Bitrates, "tone.flac", 0,
        notAsAsked("tone.flac", "converted at 128 kbps: \"abc\" names no bitrate", 128));
    cases.last().typed = "abc";
    cases << oneFile(
        "999 kbps typed", Group::Bitrates, "tone.flac", 0,
        notAsAsked("tone.flac", "converted at 320 kbps: 999 kbps is no MP3 bitrate", 320));
    cases.last().typed = "999 kbps";
    {
        Case c;
        c.name = "other bitrates among a damaged file";
        c.group = Group::Bitrates;
        c.inputs = {file("tone.flac"), file("truncated.flac"), file("mono.flac")};
        c.typed = "144 kbps";
        c.kbps = 144;
        c.summary = "Done. 2 of 3 files converted; 2 at another bitrate; 1 needs attention.";
        const QString no144 = "converted at 128 kbps: 144 kbps does not exist for 44.1 kHz audio";
        c.outcomes = {notAsAsked("tone.flac", no144, 128),
                      notConverted("truncated.flac", truncated),
                      notAsAsked("mono.flac", no144, 128)};
        cases << c;
    }

    // The places around the batch.
    {
        Case c =
            oneFile("read-only older result kept", Group::Places, "tone.flac", 128,
                    notConverted("tone.flac",
                                 "the older result is read-only and was kept: %OUT%/tone.mp3"));
        c.setup = Setup::ReadOnlyOlderResult;
        c.outputOf = "tone.flac";
        cases << c;
    }
    {
        Case c;
        c.name = "older result kept when the new one fails";
        c.group = Group::Places;
        c.inputs = {file("tone.flac"), file("header over garbage.flac"), file("mono.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::OlderResult;
        c.outputOf = "header over garbage.flac";
        c.summary = "Done. 2 of 3 files converted; 1 needs attention.";
        c.outcomes = {converted("tone.flac", 128), notConverted("header over garbage.flac", noFlac),
                      converted("mono.flac", 128)};
        cases << c;
    }
    {
        Case c = oneFile("read-only output folder", Group::Places, "tone.flac", 128,
                         notConverted("tone.flac", "no permission to write in %OUT%"));
        c.setup = Setup::ReadOnlyOutputFolder;
        cases << c;
    }
    {
        // 30 seconds at 128 kbps (480 KB) do not fit, 3 seconds do.
        Case c;
        c.name = "full output folder";
        c.group = Group::Places;
        c.inputs = {file("30 seconds.flac"), file("mono.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::FullOutputFolder;
        c.summary = "Done. 1 of 2 files converted; 1 needs attention.";
        c.outcomes = {notConverted("30 seconds.flac", "the disk is full (%OUT%)"),
                      converted("mono.flac", 128)};
        c.windowLameRuns = 2;
        cases << c;
    }
    {
        Case c;
        c.name = "full tool folder";
        c.group = Group::Places;
        c.inputs = {file("30 seconds.flac"), file("mono.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::FullToolFolder;
        c.summary = "Done. 1 of 2 files converted; 1 needs attention.";
        // The temporary folder as the user set it, not the work folder gone since.
        c.outcomes = {notConverted("30 seconds.flac", "the disk is full (ffmpeg writing in the "
                                                      "temporary folder %ROOT%/tools)"),
                      converted("mono.flac", 128)};
        // `--convert` encodes a FLAC source in the program: no tool, no tool folder.
        c.headlessOutcomes =
            QList<Outcome>{converted("30 seconds.flac", 128), converted("mono.flac", 128)};
        c.windowLameRuns = 1;
        cases << c;
    }
    {
        // `--convert` makes a missing output folder; the window's batch found its
        // folder when it began and names it when it is gone.
        Case c = oneFile("output folder removed once the batch began", Group::Places, "tone.flac",
                         128, notConverted("tone.flac", "the folder %OUT% does not exist"));
        c.setup = Setup::OutputFolderRemoved;
        c.headlessOutcomes = QList<Outcome>{converted("tone.flac", 128)};
        cases << c;
    }
    {
        // The window's later file wins the output name (its result replaces the
        // earlier one's); `--convert` converts the earlier and refuses the later.
        Case c;
        c.name = "two inputs with one output";
        c.group = Group::Places;
        c.inputs = {{"a/x.flac", "tone.flac"}, {"b/x.flac", "mono.flac"}};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.summary = "Done. 1 of 2 files converted; 1 needs attention.";
        // The window records the earlier input twice: converted, then replaced
        // (its result is gone: no bitrate to hear).
        c.windowOutcomes = QList<Outcome>{
            converted("a/x.flac", 0), converted("b/x.flac", 128),
            notConverted("a/x.flac", "its result was replaced by that of %IN%/b/x.flac, which has "
                                     "the same output file")};
        c.windowLameRuns = 2;
        c.headlessOutcomes = QList<Outcome>{
            converted("a/x.flac", 128),
            notConverted("b/x.flac", "%OUT%/x.mp3 is also the result of %IN%/a/x.flac, which is "
                                     "converted")};
        cases << c;
    }
    {
        // Found before the first file: the window says it once in place of the
        // files; `--convert` needs no tool for a FLAC source.
        const QString why = "ffmpeg could not start: the shared library %ROOT%/broken "
                            "libraries/libmp3lame.so.0 cannot be loaded (file too short)";
        Case c;
        c.name = "tools that cannot start";
        c.group = Group::Places;
        c.inputs = {file("tone.flac"), file("mono.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::ToolLibraryDamaged;
        c.summary = "No file was converted. " + why + ".";
        c.windowOutcomes = QList<Outcome>{};
        // `--convert` encodes a FLAC source in the program: no tool, no tool folder.
        c.headlessOutcomes =
            QList<Outcome>{converted("tone.flac", 128), converted("mono.flac", 128)};
        cases << c;
    }
    {
        // Someone who can write in the output folder put another file under
        // the temporary name: the folder is not safe, in both batches' words.
        Case c =
            oneFile("temporary result swapped while converting", Group::Places, "tone.flac", 128,
                    notConverted("tone.flac", "the folder %OUT% is not safe: other users can "
                                              "replace what is written there"));
        c.setup = Setup::TemporaryResultSwapped;
        c.windowLameRuns = 1; // the work is done, the result cannot land
        cases << c;
    }
    {
        // The folder went with the temporary result in it: gone, not unsafe.
        Case c = oneFile("output folder removed while converting", Group::Places, "tone.flac", 128,
                         notConverted("tone.flac", "the folder %OUT% does not exist"));
        c.setup = Setup::OutputFolderRemovedWhileConverting;
        c.windowLameRuns = 1; // the work is done, the result cannot land
        cases << c;
    }
    {
        Case c = oneFile("older result of another user kept", Group::Places, "tone.flac", 128,
                         notConverted("tone.flac", "kept: %OUT%/tone.mp3 belongs to another user"));
        c.setup = Setup::OtherUsersOlderResult;
        c.outputOf = "tone.flac";
        c.overwrite = true;
        cases << c;
    }
    {
        Case c = oneFile("a folder at the result's place", Group::Places, "tone.flac", 128,
                         notConverted("tone.flac", "a folder stands at %OUT%/tone.mp3"));
        c.setup = Setup::FolderAtOutput;
        c.outputOf = "tone.flac";
        c.overwrite = true;
        cases << c;
    }
    {
        // Never opened: a tool, or a check of what stands there, would wait on it.
        Case c = oneFile("a FIFO at the result's place", Group::Places, "tone.flac", 128,
                         notConverted("tone.flac", "not a regular file: %OUT%/tone.mp3"));
        c.setup = Setup::FifoAtOutput;
        c.outputOf = "tone.flac";
        cases << c;
    }
    {
        // `--convert` replaces only a result of ours unless told otherwise; the
        // window's batch has no such choice and replaces it.
        Case c = oneFile("a file not ours at the result's place", Group::Places, "tone.flac", 128,
                         converted("tone.flac", 128));
        c.setup = Setup::NotOursAtOutput;
        c.outputOf = "tone.flac";
        c.headlessOutcomes = QList<Outcome>{notConverted(
            "tone.flac",
            "kept: tone.mp3 is not a result of this program; --overwrite replaces it")};
        cases << c;
    }
    {
        Case c = oneFile("a file not ours at the result's place, --overwrite", Group::Places,
                         "tone.flac", 128, converted("tone.flac", 128));
        c.setup = Setup::NotOursAtOutput;
        c.outputOf = "tone.flac";
        c.overwrite = true;
        cases << c;
    }
    {
        const QString why = "The tool folder %ROOT%/temp file cannot be used: it is not a folder";
        Case c;
        c.name = "TEMP names a file";
        c.group = Group::Places;
        c.inputs = {file("tone.flac"), file("mono.flac")};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::TempIsAFile;
        c.summary = "No file was converted. " + why + ".";
        c.windowOutcomes = QList<Outcome>{};
        // `--convert` encodes a FLAC source in the program: no tool, no tool folder.
        c.headlessOutcomes =
            QList<Outcome>{converted("tone.flac", 128), converted("mono.flac", 128)};
        cases << c;
    }
    // An output path that names an input of the batch: no input is ever
    // replaced, and the file is named with the reason.
    const QString itself = "the output would replace the input file itself";
    {
        Case c;
        c.name = "an MP3 in the list, converted beside itself";
        c.group = Group::OutputNamesInput;
        c.inputs = {{"song.mp3", "own.mp3"}, {"src.flac", "tone.flac"}};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.beside = true;
        c.summary = "Done. 1 of 2 files converted; 1 needs attention.";
        c.outcomes = {notConverted("song.mp3", itself), converted("src.flac", 128)};
        cases << c;
    }
    {
        Case c;
        c.name = "an input song.mp3 beside song.flac";
        c.group = Group::OutputNamesInput;
        c.inputs = {{"song.flac", "tone.flac"}, {"song.mp3", "own.mp3"}};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.beside = true;
        c.summary = "Done. 0 of 2 files converted; 2 need attention.";
        c.outcomes = {
            notConverted("song.flac",
                         "the output would replace %IN%/song.mp3, an input of this batch"),
            notConverted("song.mp3", itself)};
        cases << c;
    }
    {
        Case c;
        c.name = "output folder a link to the source folder";
        c.group = Group::OutputNamesInput;
        c.inputs = {{"song.flac", "tone.flac"}, {"own.mp3", "own.mp3"}};
        c.typed = "128 kbps";
        c.kbps = 128;
        c.setup = Setup::OutputFolderIsLinkToInputFolder;
        c.summary = "Done. 1 of 2 files converted; 1 needs attention.";
        c.outcomes = {converted("song.flac", 128), notConverted("own.mp3", itself)};
        cases << c;
    }
    {
        Case c = oneFile("output path a link to the input", Group::OutputNamesInput, "tone.flac",
                         128, notConverted("tone.flac", itself));
        c.setup = Setup::OutputIsLinkToInput;
        c.outputOf = "tone.flac";
        cases << c;
    }
    {
        Case c = oneFile("output path a hard link of the input", Group::OutputNamesInput,
                         "tone.flac", 128, notConverted("tone.flac", itself));
        c.setup = Setup::OutputIsHardLinkOfInput;
        c.outputOf = "tone.flac";
        cases << c;
    }
    return cases;
}

} // namespace HostileCases

/*
 * Builds audio fixtures on disk and measures files by running the ffmpeg and ffprobe found on the
 * search path through runTool. makeFlac and makeCorruptFlac create their parent folders first;
 * probe and meanVolume parse the tools' merged text output into fields, and entriesOf, filesUnder
 * and bytesOf read back what a conversion left. The helpers share no state; each call starts its
 * own process and waits for it to end.
 */
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Audio fixtures and measurements for the conversion tests, made and taken with
// the ffmpeg and ffprobe of this machine.
namespace FlacFixtures {

struct ToolRun {
    int exitCode = -1;
    QString output; // stdout and stderr together
};

inline ToolRun runTool(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Stdin reads from the null device so no tool can block waiting for input; the wait below has
    // no time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStandardPaths::findExecutable(name), arguments);
    process.waitForFinished(-1);
    // A crashed tool yields -1, the same as ToolRun's default, so callers need only test for 0.
    const bool ended = process.exitStatus() == QProcess::NormalExit;
    return {ended ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

// A few seconds of a stereo sine tone with title, artist and album tags.
inline bool makeFlac(const QString& path, int frequency = 440, double seconds = 1.5,
                     const QString& title = QStringLiteral("Tone Title"),
                     const QString& artist = QStringLiteral("Tone Artist"),
                     const QString& album = QStringLiteral("Tone Album")) {
    QDir().mkpath(QFileInfo(path).path());
    // With the defaults the source reads sine=frequency=440:duration=1.5:sample_rate=44100; -ac 2
    // then makes the tone stereo.
    const QString source = QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100")
                               .arg(frequency)
                               .arg(seconds);
    // The file: prefix makes ffmpeg take the path as a local file even when it holds a colon.
    const ToolRun run = runTool("ffmpeg", {"-nostdin",
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           source,
                                           "-ac",
                                           "2",
                                           "-metadata",
                                           "title=" + title,
                                           "-metadata",
                                           "artist=" + artist,
                                           "-metadata",
                                           "album=" + album,
                                           "-f",
                                           "flac",
                                           "file:" + path});
    // Success needs both a zero exit code and a file with content.
    return run.exitCode == 0 && QFileInfo(path).size() > 0;
}

// A file named like FLAC that holds nothing ffmpeg can decode.
inline bool makeCorruptFlac(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The four-byte FLAC marker followed by 4096 identical bytes, so the name and start look like
    // FLAC but nothing after them decodes.
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray("fLaC") + QByteArray(4096, '\x5a')) > 0;
}

struct Probe {
    QString format;
    QString codec;
    qint64 bitRate = 0;
    QMap<QString, QString> tags; // lower-case tag names
};

inline Probe probe(const QString& path) {
    const ToolRun run =
        runTool("ffprobe", {"-v", "error", "-show_entries",
                            "format=format_name:stream=codec_name,bit_rate:format_tags", "-of",
                            "default=noprint_wrappers=1", "file:" + path});
    Probe result;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        // Each line is key=value; splitting at the first = keeps any = inside a tag's value.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) {
            continue;
        }
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1).trimmed();
        if (key == "format_name") {
            result.format = value;
        } else if (key == "codec_name") {
            result.codec = value;
        } else if (key == "bit_rate") {
            // A value that is not a number, such as N/A, becomes 0; with several streams the last
            // line read wins.
            result.bitRate = value.toLongLong();
        } else if (key.startsWith("TAG:")) {
            // A line TAG:ARTIST=Tone Artist is stored under artist.
            result.tags.insert(key.mid(4).toLower(), value);
        }
    }
    return result;
}

// The mean level of the decoded audio in dB (volumedetect); NaN when unreadable.
inline double meanVolume(const QString& path) {
    // volumedetect writes its statistics to the log, which the merged channels bring into output;
    // -f null decodes without writing a file.
    const ToolRun run = runTool("ffmpeg", {"-nostdin", "-hide_banner", "-i", "file:" + path, "-af",
                                           "volumedetect", "-f", "null", "-"});
    const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB"));
    const auto match = mean.match(run.output);
    if (!match.hasMatch()) {
        return qQNaN();
    }
    // Silence reports -inf, mapped to -200.0 so callers compare finite numbers.
    return match.captured(1) == "-inf" ? -200.0 : match.captured(1).toDouble();
}

// The names in a folder, hidden ones included.
inline QStringList entriesOf(const QString& folder) {
    // System adds special entries such as FIFOs that a plain listing leaves out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Files (not folders) under `root`, relative, sorted; hidden ones included.
inline QStringList filesUnder(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // A file root/a/b.mp3 becomes a/b.mp3.
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace FlacFixtures

/*
 * Writes and reads the program's mark text and finds it in a file's ID3v2 tag. read() reads the
 * 10-byte header, then the whole tag up to LargestTag. It walks the frames in markTexts, decodes
 * each TXXX frame with txxxTexts, and passes every "Tessarine" text to parse in tag order. text()
 * and parse() are the two directions of one line format.
 */
#include "convert/ResultMark.h"

#include "system/RegularFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace {

const char* const MarkName = "Tessarine";
// The whole text of the oldest marks, and the opening of every newer one.
const char* const MarkStart = "result of Tessarine";

// The length of a folder cover's id: the first bytes of its SHA-256.
constexpr qsizetype CoverIdBytes = 8;

// The largest tag read when looking for the mark (covers included).
constexpr qint64 LargestTag = qint64(64) * 1024 * 1024;

// Reads four bytes from `at`; the caller must make sure at + 4 is within the bytes.
quint32 bigEndian(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        value = (value << 8) | quint8(bytes.at(i));
    }
    return value;
}

// Keeps 7 bits per byte and drops the high bit: bytes 00 00 02 01 give 2 × 128 + 1 = 257.
quint32 syncSafe(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        value = (value << 7) | (quint8(bytes.at(i)) & 0x7f);
    }
    return value;
}

// A TXXX frame's description and value, in the text encoding its first byte names.
QStringList txxxTexts(const QByteArray& frame) {
    if (frame.isEmpty()) {
        return {};
    }
    const char encoding = frame.at(0);
    const QByteArray body = frame.mid(1);
    // Latin-1 (0) and UTF-8 (3) end the description at a single zero byte. The value is cut at its
    // first NUL, so only the first of several values is returned.
    if (encoding == 0 || encoding == 3) {
        const qsizetype end = body.indexOf('\0');
        const QByteArray description = end < 0 ? body : body.left(end);
        const QByteArray value = end < 0 ? QByteArray() : body.mid(end + 1);
        if (encoding == 0) {
            return {QString::fromLatin1(description),
                    QString::fromLatin1(value).section(QChar(0), 0, 0)};
        }
        return {QString::fromUtf8(description), QString::fromUtf8(value).section(QChar(0), 0, 0)};
    }
    // UTF-16, with a byte order mark (1) or big-endian (2): the description
    // ends at the first aligned pair of zero bytes.
    qsizetype end = 0;
    // Stepping by two from an even offset means a zero byte inside one UTF-16 unit is never taken
    // as the end. With no terminator the value comes out empty.
    while (end + 1 < body.size() && (body.at(end) != 0 || body.at(end + 1) != 0)) {
        end += 2;
    }
    const auto decode = [encoding](const QByteArray& bytes) {
        QStringDecoder decoder(encoding == 1 ? QStringDecoder::Utf16 : QStringDecoder::Utf16BE);
        return QString(decoder(bytes)).section(QChar(0), 0, 0);
    };
    return {decode(body.left(end)), decode(body.mid(end + 2))};
}

// The texts of the TXXX frames named "Tessarine" in the file's ID3v2 tag.
QStringList markTexts(const ReadableFile& file) {
    const std::optional<QByteArray> header = file.readAt(0, 10);
    if (!header || header->size() < 10 || !header->startsWith("ID3")) {
        return {};
    }
    const int version = quint8(header->at(3));
    const qint64 size = syncSafe(*header, 6);
    // Only ID3v2.3 and 2.4 are read, and the size limit caps how much one read may take.
    if (version < 3 || version > 4 || size > LargestTag) {
        return {};
    }
    const std::optional<QByteArray> tag = file.readAt(0, 10 + size);
    if (!tag) {
        return {};
    }
    qsizetype at = 10;
    if ((header->at(5) & 0x40) != 0 && tag->size() >= at + 4) {
        // An extended header: its size counts itself in version 4, not in 3.
        at += version == 4 ? syncSafe(*tag, at) : bigEndian(*tag, at) + 4;
    }
    QStringList texts;
    // The walk stops at padding, where a zero byte stands in place of a frame ID, or at a frame
    // whose length is zero or runs past the bytes read.
    while (at + 10 <= tag->size() && tag->at(at) != 0) {
        const QByteArray id = tag->mid(at, 4);
        // Frame sizes are sync-safe in version 4 and plain big-endian in version 3.
        const qsizetype length = version == 4 ? syncSafe(*tag, at + 4) : bigEndian(*tag, at + 4);
        const qsizetype body = at + 10;
        if (length <= 0 || body + length > tag->size()) {
            break;
        }
        if (id == "TXXX") {
            const QStringList frame = txxxTexts(tag->mid(body, length));
            // Every matching frame is collected in tag order; read() then tries each one in turn.
            if (frame.size() == 2 && frame.at(0) == QLatin1String(MarkName)) {
                texts << frame.at(1);
            }
        }
        at = body + length;
    }
    return texts;
}

} // namespace

ResultMark ResultMark::made(const QByteArray& sourceMd5, int kbps, int vbr) {
    ResultMark mark;
    // A digest that is not 16 bytes long is dropped.
    mark.sourceMd5 = sourceMd5.size() == 16 ? sourceMd5 : QByteArray();
    // A VBR level wins over kbps. A negative kbps becomes 0, so a mark with neither records no
    // level, and text() falls back to the older form.
    if (vbr >= 0) {
        mark.vbr = vbr;
    } else {
        mark.kbps = qMax(kbps, 0);
    }
    return mark;
}

QString ResultMark::description() {
    return QString::fromLatin1(MarkName);
}

QString ResultMark::text() const {
    QString text = QString::fromLatin1(MarkStart);
    // Without a level, even a recorded MD5 is left out, since parse accepts newer marks only with
    // a level.
    if (!recordsLevel()) {
        return text; // as older versions wrote it
    }
    if (sourceMd5.size() == 16) {
        text += QStringLiteral("; source MD5 ") + QString::fromLatin1(sourceMd5.toHex());
    }
    if (vbr >= 0) {
        text += QStringLiteral("; V%1").arg(vbr);
    } else if (kbps > 0) {
        text += QStringLiteral("; %1 kbps").arg(kbps);
    }
    if (artMax > 0) {
        text += QStringLiteral("; pictures at most %1 px").arg(artMax);
    }
    if (folderCover.size() == CoverIdBytes) {
        text += QStringLiteral("; folder cover ") + QString::fromLatin1(folderCover.toHex());
    }
    return text;
}

// The pattern requires lowercase hex, kbps from 1 to 999, V0 to V9 and a picture size of up to six
// digits. "result of Tessarine; 192 kbps" matches with no MD5.
ResultMark ResultMark::parse(const QString& text) {
    static const QRegularExpression newer(
        QStringLiteral("^result of Tessarine(?:; source MD5 ([0-9a-f]{32}))?; (?:([1-9][0-9]{0,2}) "
                       "kbps|V([0-9]))(?:; pictures at most ([1-9][0-9]{0,5}) px)?"
                       "(?:; folder cover ([0-9a-f]{16}))?$"));
    ResultMark mark;
    if (text == QLatin1String(MarkStart)) {
        mark.found = true;
        return mark;
    }
    const QRegularExpressionMatch m = newer.match(text);
    if (!m.hasMatch()) {
        return mark;
    }
    mark.found = true;
    // Groups that did not match capture nothing, so those fields keep their empty or default
    // values.
    mark.sourceMd5 = QByteArray::fromHex(m.captured(1).toLatin1());
    mark.kbps = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    mark.vbr = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt();
    mark.artMax = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    mark.folderCover = QByteArray::fromHex(m.captured(5).toLatin1());
    return mark;
}

ResultMark ResultMark::read(const ReadableFile& file) {
    for (const QString& text : markTexts(file)) {
        ResultMark mark = parse(text);
        if (mark.found) {
            // The first text that parses wins; a file without one returns a mark that is not
            // found.
            mark.ours = file.ownedByUser();
            return mark;
        }
    }
    return {};
}

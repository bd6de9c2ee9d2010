#include "convert/FileGuards.h"

#include "convert/PendingResult.h"
#include "convert/Reasons.h"
#include "system/PendingFile.h"
#include "system/RegularFile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace FileGuards {

namespace {

// The mark: TXXX "Tessarine" = "result of Tessarine".
const char* const MarkName = "Tessarine";
const char* const MarkValue = "result of Tessarine";

// The largest tag read when looking for the mark (covers included).
constexpr qint64 LargestTag = qint64(64) * 1024 * 1024;

quint32 bigEndian(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        value = (value << 8) | quint8(bytes.at(i));
    }
    return value;
}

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
    while (end + 1 < body.size() && (body.at(end) != 0 || body.at(end + 1) != 0)) {
        end += 2;
    }
    const auto decode = [encoding](const QByteArray& bytes) {
        QStringDecoder decoder(encoding == 1 ? QStringDecoder::Utf16 : QStringDecoder::Utf16BE);
        return QString(decoder(bytes)).section(QChar(0), 0, 0);
    };
    return {decode(body.left(end)), decode(body.mid(end + 2))};
}

} // namespace

QString notRegular(const QString& source, const QString& output) {
    if (kindOf(source) == FileKind::Other) {
        return QStringLiteral("not a regular file");
    }
    switch (kindOf(output)) {
    case FileKind::Other:
        return QStringLiteral("not a regular file: ") + output;
    case FileKind::Folder:
        return Reasons::folderAtResult(output);
    case FileKind::Missing:
    case FileKind::Regular:
        break;
    }
    return QString();
}

QString unreachable(const QString& source) {
    if (kindOf(source) != FileKind::Missing) {
        return QString();
    }
    return isOutOfReach(source) ? QStringLiteral("no permission to reach it: a folder on its way "
                                                 "is closed to this user")
                                : QStringLiteral("the file is missing");
}

QString replacesInput(const QString& namedInput, bool itself) {
    return itself ? QStringLiteral("the output would replace the input file itself")
                  : QStringLiteral("the output would replace %1, an input of this batch")
                        .arg(namedInput);
}

QString readOnlyResult(const QString& output) {
    if (!isReadOnlyFile(output)) {
        return QString();
    }
    return isOtherUsersFile(output) ? Reasons::keptOtherUsersFile(output)
                                    : PendingResult::readOnlyReason(output);
}

QString laterWins(const QString& laterInput) {
    return QStringLiteral("its result was replaced by that of %1, which has the same output file")
        .arg(laterInput);
}

QString earlierWins(const QString& output, const QString& earlierInput) {
    return QStringLiteral("%1 is also the result of %2, which is converted")
        .arg(output, earlierInput);
}

QString markDescription() {
    return QString::fromLatin1(MarkName);
}

QString markText() {
    return QString::fromLatin1(MarkValue);
}

bool carriesMark(const QString& path) {
    const std::optional<QByteArray> header = readRegularFileStart(path, 10);
    if (!header || header->size() < 10 || !header->startsWith("ID3")) {
        return false;
    }
    const int version = quint8(header->at(3));
    const qint64 size = syncSafe(*header, 6);
    if (version < 3 || version > 4 || size > LargestTag) {
        return false;
    }
    const std::optional<QByteArray> tag = readRegularFileStart(path, 10 + size);
    if (!tag) {
        return false;
    }
    qsizetype at = 10;
    if ((header->at(5) & 0x40) != 0 && tag->size() >= at + 4) {
        // An extended header: its size counts itself in version 4, not in 3.
        at += version == 4 ? syncSafe(*tag, at) : bigEndian(*tag, at) + 4;
    }
    while (at + 10 <= tag->size() && tag->at(at) != 0) {
        const QByteArray id = tag->mid(at, 4);
        const qsizetype length = version == 4 ? syncSafe(*tag, at + 4) : bigEndian(*tag, at + 4);
        const qsizetype body = at + 10;
        if (length <= 0 || body + length > tag->size()) {
            break;
        }
        if (id == "TXXX") {
            const QStringList texts = txxxTexts(tag->mid(body, length));
            if (texts.size() == 2 && texts.at(0) == QLatin1String(MarkName) &&
                texts.at(1) == QLatin1String(MarkValue)) {
                return true;
            }
        }
        at = body + length;
    }
    return false;
}

QString keptAsNotOurs(const QString& output, bool overwrite) {
    if (overwrite || kindOf(output) != FileKind::Regular || carriesMark(output)) {
        return QString();
    }
    return QStringLiteral("kept: %1 is not a result of this program; --overwrite replaces it")
        .arg(QFileInfo(output).fileName());
}

} // namespace FileGuards

/*
 * Reads and writes the icon/cursor container format holding a single picture. loadPointer checks
 * the six-byte directory header, relabels a cursor as an icon so Qt's ICO reader decodes it, and
 * takes the hot spot from the first directory entry. encode builds the reverse: a header, one
 * 16-byte entry, then a 32-bit bottom-up bitmap followed by its transparency mask. Failures are
 * thrown as AppError.
 */
#include "app/CursorFile.h"

#include "system/AppError.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QtEndian>

namespace CursorFile {

namespace {

constexpr quint16 IconType = 1;
constexpr quint16 CursorType = 2;
constexpr int DirectoryHeaderSize = 6;
constexpr int DirectoryEntrySize = 16;
constexpr int BitmapInfoHeaderSize = 40;
constexpr int InvalidPicture = 481; // the error number of a file that is no picture

template <typename T> void put(QByteArray& out, T value) {
    T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), sizeof(T));
}

// One directory entry whose image is a bottom-up 32-bit DIB with its AND mask.
QByteArray encode(const QImage& source, quint16 type, quint16 field1, quint16 field2) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Mask rows hold one bit per pixel padded to 4 bytes: a 20-pixel row gives (51/32)*4 = 4
    // bytes, a 40-pixel row 8.
    const int maskStride = ((w + 31) / 32) * 4;

    QByteArray dib;
    put<quint32>(dib, BitmapInfoHeaderSize);
    put<qint32>(dib, w);
    put<qint32>(dib, h * 2); // colour rows, then mask rows
    put<quint16>(dib, 1);
    put<quint16>(dib, 32);
    put<quint32>(dib, 0);
    put<quint32>(dib, 0);
    put<qint32>(dib, 0);
    put<qint32>(dib, 0);
    put<quint32>(dib, 0);
    put<quint32>(dib, 0);
    // Rows are written from the bottom up, as the bitmap format expects for a positive height.
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            put<quint32>(dib, line[x]); // ARGB32 little-endian is B, G, R, A
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0) {
                // Fully transparent pixels set their mask bit, highest bit first: x = 9 sets 0x40
                // in byte 1.
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        dib.append(row);
    }

    QByteArray out;
    put<quint16>(out, 0);
    put<quint16>(out, type);
    put<quint16>(out, 1);
    // A width or height of 256 or more is stored as 0, since the field is one byte.
    out.append(static_cast<char>(w >= 256 ? 0 : w));
    out.append(static_cast<char>(h >= 256 ? 0 : h));
    out.append('\0'); // colour count
    out.append('\0'); // reserved
    put<quint16>(out, field1);
    put<quint16>(out, field2);
    put<quint32>(out, static_cast<quint32>(dib.size()));
    // The image starts right after the header and the single entry, at byte 22.
    put<quint32>(out, DirectoryHeaderSize + DirectoryEntrySize);
    out.append(dib);
    return out;
}

} // namespace

QCursor loadPointer(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(ErrNo::PathFileAccess);
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw AppError(ErrNo::PathFileAccess);
    }
    // Fewer than 22 bytes cannot hold the header and one entry.
    if (data.size() < DirectoryHeaderSize + DirectoryEntrySize) {
        throw AppError(InvalidPicture, QStringLiteral("Invalid picture"));
    }
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const quint16 type = qFromLittleEndian<quint16>(bytes + 2);
    if (type != IconType && type != CursorType) {
        throw AppError(InvalidPicture, QStringLiteral("Invalid picture"));
    }

    // Qt's icon reader takes both kinds once they are labelled as icons.
    QByteArray asIcon = data;
    asIcon[2] = static_cast<char>(IconType);
    QImage image;
    if (!image.loadFromData(asIcon, "ICO") || image.isNull()) {
        throw AppError(InvalidPicture, QStringLiteral("Invalid picture"));
    }
    QPoint hotSpot(image.width() / 2, image.height() / 2);
    if (type == CursorType) {
        // A cursor's first entry keeps the hot spot x and y at bytes 4 and 6, where an icon keeps
        // planes and bit count; they are read from the original data, not the relabelled copy.
        hotSpot = QPoint(qFromLittleEndian<quint16>(bytes + DirectoryHeaderSize + 4),
                         qFromLittleEndian<quint16>(bytes + DirectoryHeaderSize + 6));
    }
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

QByteArray encodeCursor(const QImage& image, QPoint hotSpot) {
    return encode(image, CursorType, static_cast<quint16>(hotSpot.x()),
                  static_cast<quint16>(hotSpot.y()));
}

QByteArray encodeIcon(const QImage& image) {
    // In an icon entry the same two fields carry one plane and 32 bits per pixel.
    return encode(image, IconType, 1, 32);
}

} // namespace CursorFile

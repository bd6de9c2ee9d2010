#include "convert/CoverArt.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace CoverArt {

namespace {

// The most memory one decoded picture may take, in MiB (a 8192 x 8192
// picture takes 256).
constexpr int DecodeLimitMiB = 512;

// The picture read whole and turned upright; null when it cannot be.
QImage decode(const QByteArray& bytes, bool& larger, int maxPx) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(DecodeLimitMiB);
    reader.setAutoTransform(true);
    // Its size from its header, before a byte of it is decoded.
    const QSize size = reader.size();
    larger = !size.isValid() || size.width() > maxPx || size.height() > maxPx;
    if (!larger) {
        return {};
    }
    return reader.read();
}

// The picture within the box, its transparent parts on white.
QImage scaledOnWhite(const QImage& image, int maxPx) {
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(maxPx, maxPx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return flat;
}

QByteArray baselineJpeg(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(Quality);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    if (!writer.write(image)) {
        return {};
    }
    return buffer.data();
}

} // namespace

Fitted fit(const QByteArray& bytes, int maxPx) {
    Fitted kept{bytes, QString(), false};
    if (maxPx <= 0 || bytes.isEmpty()) {
        return kept;
    }
    bool larger = false;
    const QImage image = decode(bytes, larger, maxPx);
    if (!larger) {
        return kept;
    }
    if (image.isNull()) {
        kept.notFitted = true;
        return kept;
    }
    if (image.width() <= maxPx && image.height() <= maxPx) {
        return kept;
    }
    const QByteArray jpeg = baselineJpeg(scaledOnWhite(image, maxPx));
    if (jpeg.isEmpty()) {
        kept.notFitted = true;
        return kept;
    }
    return {jpeg, QStringLiteral("image/jpeg"), false};
}

} // namespace CoverArt

#pragma once

#include <QByteArray>
#include <QString>

// The pictures of a result made to fit a size (`--art-max`): a picture larger
// than the size on either side is decoded, turned upright as its EXIF
// orientation says, scaled to fit within the size keeping its aspect, and
// stored as a baseline JPEG (transparent parts on white). Anything else keeps
// its bytes.
namespace CoverArt {

// The picture as the result holds it.
struct Fitted {
    QByteArray bytes;
    QString mime; // "image/jpeg" when scaled; empty when the bytes are as given
    // Larger than asked (or of a size its header does not tell) but it could
    // not be decoded or written again: kept as given.
    bool notFitted = false;

    bool scaled() const { return !mime.isEmpty(); }
};

// The JPEG quality of a scaled picture.
constexpr int Quality = 90;

// `bytes` fitted within `maxPx` x `maxPx`; a picture within it, a `maxPx` of 0
// and one that cannot be decoded keep their bytes.
Fitted fit(const QByteArray& bytes, int maxPx);

} // namespace CoverArt

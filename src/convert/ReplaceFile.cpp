/*
 * Copies source over target through QSaveFile in 64 KiB chunks, so target changes only when
 * commit() succeeds. A throw before that leaves it as it was. A source that cannot be opened
 * throws FileNotFound; other failures throw PathFileAccess with Qt's error text.
 */
#include "convert/ReplaceFile.h"

#include "system/AppError.h"

#include <QFile>
#include <QSaveFile>

void ReplaceWithCopy(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw AppError(ErrNo::FileNotFound);
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw AppError(ErrNo::PathFileAccess, out.errorString());
    }
    constexpr qint64 ChunkSize = 1 << 16;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        // An empty chunk alone may just mean the end was reached; only an error on the device
        // makes it a failure.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            throw AppError(ErrNo::PathFileAccess, in.errorString());
        }
        if (out.write(chunk) != chunk.size()) {
            throw AppError(ErrNo::PathFileAccess, out.errorString());
        }
    }
    if (!out.commit()) {
        throw AppError(ErrNo::PathFileAccess, out.errorString());
    }
}

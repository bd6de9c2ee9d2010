#include "convert/FolderCover.h"

#include "system/FolderListing.h"
#include "system/RegularFile.h"

#include <QCryptographicHash>
#include <QMimeDatabase>
#include <QStringList>

#include <array>

namespace FolderCover {

namespace {

// The names a folder's cover goes by, and their endings, each in the order
// of preference.
constexpr std::array<const char*, 4> Names = {"cover", "folder", "front", "album"};
constexpr std::array<const char*, 3> Endings = {".jpg", ".jpeg", ".png"};

// The picture at `path` when it is a regular file holding one; none otherwise.
Cover read(const QString& path) {
    // As a result is opened: no link at its name, and only a regular file.
    const ReadableFile file(path, ReadableFile::Rule::Result);
    if (!file.isOpen() || file.size() <= 0 || file.size() > LargestCover) {
        return {};
    }
    const std::optional<QByteArray> bytes = file.readAt(0, file.size());
    if (!bytes || bytes->size() != file.size()) {
        return {};
    }
    const QString mime = QMimeDatabase().mimeTypeForData(*bytes).name();
    if (mime != QLatin1String("image/jpeg") && mime != QLatin1String("image/png")) {
        return {};
    }
    return {path, *bytes, mime,
            QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).left(8)};
}

} // namespace

Cover find(const QString& folder) {
    const QStringList entries = Platform::ListEntryNames(folder);
    for (const char* name : Names) {
        for (const char* ending : Endings) {
            const QString wanted = QLatin1String(name) + QLatin1String(ending);
            for (const QString& entry : entries) {
                if (entry.compare(wanted, Qt::CaseInsensitive) != 0) {
                    continue;
                }
                Cover cover = read(folder + QLatin1Char('/') + entry);
                if (cover.found()) {
                    return cover;
                }
            }
        }
    }
    return {};
}

} // namespace FolderCover

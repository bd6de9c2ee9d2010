/*
 * Turns dropped or command-line paths into files handed on one by one. DroppedPaths pulls local
 * paths from the drag data. ForEachPath hands each file on and walks each folder through
 * FolderScan::ForEachFileOfTree. TakePaths and PathsOf supply the taker, which either appends to
 * the list or collects the paths. A taker answering false stops the remaining paths.
 */
#include "filelist/DropIntake.h"

#include "filelist/FileList.h"
#include "filelist/FolderScanFiles.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"

#include <QMimeData>
#include <QPointer>
#include <QTreeWidget>
#include <QUrl>

namespace DropIntake {

QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        // URLs that are not local files, or that map to an empty path, are dropped. So a drag
        // carrying only such links is refused by ListView1_OLEDragOver.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}

bool ListView1_OLEDragOver(const QMimeData* data) {
    return !DroppedPaths(data).isEmpty();
}

void ListView1_OLEDragDrop(const QMimeData* data, QTreeWidget* list, QWidget* owner) {
    TakePaths(DroppedPaths(data), list, owner);
}

void ForEachPath(const QStringList& paths, const QString& folderPattern, QWidget* owner,
                 const FolderScan::FileTaker& take, AddFolder::LeftOutList* leftOut,
                 const AddFolder::ListingCount& listed, AddFolder::FolderNames names) {
    // The wrapper records the taker's last answer. A stop asked for inside a folder walk then also
    // ends the loop over the remaining paths.
    bool carryOn = true;
    const FolderScan::FileTaker taker = [&](const QString& path) {
        carryOn = take(path);
        return carryOn;
    };
    for (const QString& path : paths) {
        int attributes = 0;
        try {
            attributes = Platform::FileAttributes(path);
        } catch (const AppError&) {
            continue; // cannot be examined (gone, or unreachable): nothing to add
        }
        if (attributes & Platform::Attr::Directory) {
            FolderScan::ForEachFileOfTree(path, folderPattern, owner, taker, leftOut, listed,
                                          names);
        } else {
            taker(path);
        }
        if (!carryOn) {
            return;
        }
    }
}

QStringList PathsOf(const QStringList& paths, const QString& folderPattern, QWidget* owner) {
    QStringList found;
    ForEachPath(paths, folderPattern, owner, [&](const QString& path) {
        found.append(path);
        return true;
    });
    return found;
}

void TakePaths(const QStringList& paths, QTreeWidget* list, QWidget* owner) {
    // QPointer becomes null if the list is destroyed while the walk runs. The taker then answers
    // false instead of adding to a destroyed list.
    const QPointer<QTreeWidget> alive(list);
    ForEachPath(paths, QStringLiteral("*"), owner, [&](const QString& path) {
        if (alive.isNull()) {
            return false;
        }
        FileList::AddPath(list, path);
        return true;
    });
}

} // namespace DropIntake

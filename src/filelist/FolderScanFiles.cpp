#include "filelist/FolderScanFiles.h"

#include "common/EventPump.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/MainModule.h"

#include <QPointer>
#include <QTreeWidget>

namespace FolderScan {

namespace {

constexpr int HiddenRegularFile = Platform::Attr::Hidden | Platform::Attr::Archive; // 34

// A file that vanished between the two checks is simply not wanted.
bool isWantedFile(const QString& path) {
    if (!AddFolder::IsExistingFile(path)) {
        return false;
    }
    try {
        return Platform::FileAttributes(path) != HiddenRegularFile;
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

void AppendFilesOfFolders(QTreeWidget* list, const QStringList& folders, const QString& pattern) {
    // The walk and this loop let window events run, and the window may close then.
    const QPointer<QTreeWidget> alive(list);
    EventPump events;
    for (const QString& entry : folders) {
        events.pump();
        if (alive.isNull()) {
            return;
        }
        const QString folder = entry.chopped(1); // without its trailing '/'
        const QStringList names = AddFolder::ListFilesInFolder(folder, pattern);
        for (qsizetype i = 1; i < names.size(); ++i) {
            const QString& name = names.at(i);
            if (name.startsWith(QLatin1Char('~'))) {
                continue;
            }
            const QString path = folder + QLatin1Char('/') + name;
            if (isWantedFile(path)) {
                FileList::AddPath(list, Main::NormalizeBackslashes(path));
            }
        }
    }
}

void AppendFilesOfTree(QTreeWidget* list, const QString& folder, const QString& pattern,
                       QWidget* owner) {
    QStringList folders{folder + QLatin1Char('/')};
    AddFolder::GetSubDirectories2016(folders, true, owner);
    AppendFilesOfFolders(list, folders, pattern);
}

} // namespace FolderScan

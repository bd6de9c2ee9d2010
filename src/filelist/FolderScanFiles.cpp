/*
 * Hands the files of a list of folders, or of one folder and everything below it, to a caller's
 * taker, one normalised path at a time. ForEachFileOfTree first collects the folders with
 * AddFolder::GetSubDirectories2016 and then runs ForEachFileOfFolders over them. The two Append
 * functions wrap these with a taker that adds each path to a tree widget. A taker returning false
 * ends the whole walk at once, and the widget takers return false once the widget has been
 * destroyed.
 */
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

// Hidden (2) plus Archive (32) is a regular file whose name begins with '.' and that the user may
// write. A read-only one gives 35, so it does not match and is kept.
constexpr int HiddenRegularFile = Platform::Attr::Hidden | Platform::Attr::Archive; // 34

// A file that vanished between the two checks is simply not wanted.
bool isWantedFile(const QString& path) {
    if (!AddFolder::IsExistingFile(path)) {
        return false;
    }
    // FileAttributes throws when the file cannot be examined, and that counts as unwanted rather
    // than ending the walk.
    try {
        return Platform::FileAttributes(path) != HiddenRegularFile;
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

void ForEachFileOfFolders(const QStringList& folders, const QString& pattern, const FileTaker& take,
                          AddFolder::LeftOutList* leftOut, const AddFolder::ListingCount& listed) {
    EventPump events;
    for (const QString& entry : folders) {
        events.pump();
        // Each folder entry ends with '/', so one character is chopped here and the name is then
        // appended with its own '/'.
        const QString folder = entry.chopped(1); // without its trailing '/'
        const QStringList names =
            AddFolder::ListFilesInFolder(folder, pattern, &events, leftOut, listed);
        // The loop starts at 1, so the first element of the listing is never taken as a file name.
        for (qsizetype i = 1; i < names.size(); ++i) {
            events.pump();
            const QString& name = names.at(i);
            if (name.startsWith(QLatin1Char('~'))) {
                continue;
            }
            const QString path = folder + QLatin1Char('/') + name;
            // A false from the taker returns at once, leaving the remaining names and folders
            // unvisited.
            if (isWantedFile(path) && !take(Main::NormalizeBackslashes(path))) {
                return;
            }
        }
    }
}

void AppendFilesOfFolders(QTreeWidget* list, const QStringList& folders, const QString& pattern) {
    // The walk and the listing let window events run, and the window may close then.
    const QPointer<QTreeWidget> alive(list);
    ForEachFileOfFolders(folders, pattern, [&](const QString& path) {
        if (alive.isNull()) {
            return false;
        }
        FileList::AddPath(list, path);
        return true;
    });
}

void ForEachFileOfTree(const QString& folder, const QString& pattern, QWidget* owner,
                       const FileTaker& take, AddFolder::LeftOutList* leftOut,
                       const AddFolder::ListingCount& listed, AddFolder::FolderNames names) {
    // The collection starts with the folder itself, written with the trailing '/' that
    // ForEachFileOfFolders chops.
    QStringList folders{folder + QLatin1Char('/')};
    AddFolder::GetSubDirectories2016(folders, true, owner, leftOut, names);
    ForEachFileOfFolders(folders, pattern, take, leftOut, listed);
}

void AppendFilesOfTree(QTreeWidget* list, const QString& folder, const QString& pattern,
                       QWidget* owner) {
    const QPointer<QTreeWidget> alive(list);
    ForEachFileOfTree(folder, pattern, owner, [&](const QString& path) {
        if (alive.isNull()) {
            return false;
        }
        FileList::AddPath(list, path);
        return true;
    });
}

} // namespace FolderScan

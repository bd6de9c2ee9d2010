/*
 * Handles two folder buttons. The scan button stores the extension and asks for a folder, starting
 * at the last one picked. It then remembers that folder, walks every subfolder breadth first with
 * GetSubDirectories2016, and appends the matching files while the busy pointer is shown. The
 * output-folder button asks for a folder, remembers it under its own key and writes it to the
 * output field ending with '/'.
 */
#include "filelist/FolderScan.h"

#include "common/ErrorTrap.h"
#include "common/SettingsStore.h"
#include "filelist/AddFolder.h"
#include "filelist/FolderScanFiles.h"
#include "filelist/ListWindow.h"

namespace FolderScan {

namespace {

const QString Prompt = QStringLiteral("Please select folder:");
const QString ScanExtension = QStringLiteral("flac");

} // namespace

void PushButton3_Click(ListWindow& window) {
    ErrorTrap trap(window.ownerWidget(),
                   QStringLiteral("in Marrowby2021/08/31.Form1.PushButton3_Click "));
    QString extension;
    QString picked;
    QStringList folders;

    trap.step(100, [&] {
        // The extension is always flac here, yet it is still written to the settings before the
        // dialog opens.
        extension = ScanExtension;
        SettingsStore::Write(QStringLiteral("Extension"), extension);
    });
    trap.step(102, [&] {
        const QString last = SettingsStore::Read(QStringLiteral("LastFolder"), QString());
        picked = AddFolder::BrowseForFolder(window.ownerWidget(), Prompt, last);
    });
    if (trap.exitTest(104, [&] { return picked.isEmpty(); })) {
        return;
    }
    trap.step(106, [&] { SettingsStore::Write(QStringLiteral("LastFolder"), picked); });
    trap.step(108, [&] { window.setMousePointer(PointerShape::Busy); });
    trap.step(110, [&] {
        // The walk expects each entry to end with '/', because it builds subfolder paths by
        // appending names directly.
        folders = QStringList{picked + QLatin1Char('/')};
        AddFolder::GetSubDirectories2016(folders, true, window.ownerWidget());
    });
    trap.step(112, [&] {
        AppendFilesOfFolders(window.fileList(), folders, QStringLiteral("*.") + extension);
    });
    trap.step(114, [&] { window.setMousePointer(PointerShape::Arrow); });
}

void PushButton7_Click(ListWindow& window) {
    ErrorTrap trap(window.ownerWidget(),
                   QStringLiteral("in Marrowby2021/08/31.Form1.PushButton7_Click "));
    QString picked;

    trap.step(100, [&] {
        const QString last = SettingsStore::Read(QStringLiteral("LastFolderDot"), QString());
        picked = AddFolder::BrowseForFolder(window.ownerWidget(), Prompt, last);
    });
    if (trap.exitTest(102, [&] { return picked.isEmpty(); })) {
        return;
    }
    trap.step(104, [&] { SettingsStore::Write(QStringLiteral("LastFolderDot"), picked); });
    // BrowseForFolder keeps a trailing '/' only for the root, so every other folder gets one added
    // here.
    if (trap.test(106, [&] { return !picked.endsWith(QLatin1Char('/')); })) {
        trap.step(108, [&] { window.setOutputFolderText(picked + QLatin1Char('/')); });
    } else {
        trap.step(110, [&] { window.setOutputFolderText(picked); });
    }
}

} // namespace FolderScan

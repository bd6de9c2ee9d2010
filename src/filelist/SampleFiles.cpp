/*
 * Records the paths of the files in the Samples folder beside the program as one scrambled
 * settings value, and later appends those that still exist to the file list. StoreSampleList
 * writes the value and LoadSampleFiles reads it back, both with the same key and the '|'
 * separator.
 */
#include "filelist/SampleFiles.h"

#include "common/ErrorTrap.h"
#include "common/ProgramFolder.h"
#include "common/Prompts.h"
#include "common/SettingsStore.h"
#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "filelist/ListWindow.h"
#include "filelist/Scrambler.h"
#include "system/MainModule.h"

#include <QUrl>

namespace SampleFiles {

namespace {

const QString SnapshotKey = QStringLiteral("Snapshot");
constexpr QChar Separator = QLatin1Char('|');

} // namespace

QString SampleFolder() {
    return ProgramFolder::path() + QStringLiteral("/Samples/");
}

void StoreSampleList() {
    const QString folder = SampleFolder();
    const QStringList names = AddFolder::ListFilesInFolder(folder, QStringLiteral("*"));
    QStringList paths;
    // The loop starts at 1, so the first element of the listing is not recorded. SampleFolder ends
    // with '/', so each name appends directly.
    for (qsizetype i = 1; i < names.size(); ++i) {
        paths.append(folder + names.at(i));
    }
    const QString plain = paths.join(Separator);
    SettingsStore::Write(SnapshotKey, Scrambler::ScrambleText(plain, Scrambler::SampleKey));
}

void LoadSampleFiles(QTreeWidget* list, QWidget* owner) {
    const QString plain = Scrambler::UnscrambleText(SettingsStore::Read(SnapshotKey, QString()),
                                                    Scrambler::SampleKey);
    // With nothing recorded no files are added, but the question about opening the folder is still
    // asked.
    if (!plain.isEmpty()) {
        const QStringList paths = plain.split(Separator);
        for (const QString& path : paths) {
            // Paths that are gone or already listed are skipped, so pressing the button twice adds
            // nothing new.
            if (Main::PathExists(path) && !FileList::ListContainsPath(list, path)) {
                FileList::AddPath(list, path);
            }
        }
    }
    if (prompts().askYesNo(owner, OpenFolderQuestion)) {
        prompts().openUrl(QUrl::fromLocalFile(SampleFolder()));
    }
}

void PushButton5_Click(ListWindow& window) {
    ErrorTrap trap(window.ownerWidget(),
                   QStringLiteral("in Marrowby2021/08/31.Form1.PushButton5_Click "));
    trap.step(100, [&] { LoadSampleFiles(window.fileList(), window.ownerWidget()); });
}

} // namespace SampleFiles

/*
 * Handles the add-files button. It opens the multi-select dialog for FLAC files, then appends the
 * picked paths to the window's list through FileList::AddPath, with each step inside the error
 * trap. A dialog failure that reports a too-small buffer becomes the too-many-files message and
 * ends the click. Any other failure is rethrown to the trap.
 */
#include "filelist/DialogIntake.h"

#include "common/ErrorTrap.h"
#include "common/Prompts.h"
#include "filelist/FileList.h"
#include "filelist/ListWindow.h"
#include "system/AppError.h"
#include "system/MainModule.h"

#include <QStringList>

namespace DialogIntake {

QString tooManyFilesText() {
    return QStringLiteral("You've selected too many files to add.") + QStringLiteral("\r\r") +
           QStringLiteral("Please try adding via the \"Add All\" button.");
}

void PushButton1_Click(ListWindow& window) {
    QWidget* owner = window.ownerWidget();
    ErrorTrap trap(owner, QStringLiteral("in Marrowby2021/08/31.Form1.PushButton1_Click "));

    QStringList picked;
    bool tooMany = false;
    trap.step(100, [&] {
        try {
            picked = prompts().openFiles(
                owner, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
                QStringLiteral("Flac Files (*.flac)"));
        } catch (const AppError& e) {
            // The one failure with a message of its own; every other goes to the trap.
            if (e.number() != ErrNo::BufferTooSmall) {
                throw;
            }
            // The message is not shown here. The flag carries the case out of the trapped step, so
            // the message is shown after that step returns and the click ends there.
            tooMany = true;
        }
    });
    if (tooMany) {
        prompts().message(owner, tooManyFilesText());
        return;
    }

    if (trap.exitTest(102, [&] { return picked.isEmpty(); })) {
        return;
    }
    QTreeWidget* list = window.fileList();
    // A single pick is added exactly as the dialog gave it. Only a selection of two or more goes
    // through NormalizeBackslashes, path by path.
    if (trap.test(104, [&] { return picked.size() == 1; })) {
        trap.step(106, [&] { FileList::AddPath(list, picked.first()); });
        return;
    }
    for (const QString& path : picked) {
        trap.step(108, [&] { FileList::AddPath(list, Main::NormalizeBackslashes(path)); });
    }
}

} // namespace DialogIntake

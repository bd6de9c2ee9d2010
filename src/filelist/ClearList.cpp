/*
 * Clears the file list when the button is pressed, inside an error trap, and only while the window
 * does not show the busy pointer.
 */
#include "filelist/ClearList.h"

#include "common/ErrorTrap.h"
#include "common/PointerShape.h"

#include <QTreeWidget>

namespace ClearList {

void PushButton4_Click(QTreeWidget* list, WindowPointer& window) {
    ErrorTrap trap(list->window(),
                   QStringLiteral("in Marrowby2021/08/31.Form1.PushButton4_Click "));
    if (trap.test(100, [&] { return !window.isBusy(); })) {
        trap.step(102, [&] { list->clear(); });
    }
}

} // namespace ClearList

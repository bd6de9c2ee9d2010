#pragma once

class QTreeWidget;
class WindowPointer;

// The "Clear List" button.
namespace ClearList {

// Removes every item of the list, unless the window shows the busy pointer
// (a scan or a conversion is working through the list). Trapped.
void PushButton4_Click(QTreeWidget* list, WindowPointer& window);

} // namespace ClearList

#pragma once

#include <QString>

class ListWindow;

// The "Add FLAC File(s)" button.
namespace DialogIntake {

// The text shown when the dialog cannot take the whole selection.
QString tooManyFilesText();

// Asks for FLAC files in the multi-select open dialog and appends each picked
// path to the list, in the dialog's order. A single pick is appended as it
// came; several are appended with doubled separators collapsed. No duplicate
// or extension test. Trapped.
void PushButton1_Click(ListWindow& window);

} // namespace DialogIntake

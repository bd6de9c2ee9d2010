#pragma once

#include <QString>

class ListWindow;
class QTreeWidget;
class QWidget;

// The example files kept in the "Samples" folder beside the program. Their
// paths are recorded once (scrambled, under "Snapshot") and offered by the
// "Load Sample/Example Files" button.
namespace SampleFiles {

inline const QString OpenFolderQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// The sample folder, ending with '/'.
QString SampleFolder();

// Lists every file of the sample folder, joins the full paths with "|",
// scrambles the text and stores it under "Snapshot" (the empty text when the
// folder is empty or missing). Start-up calls it while "Snapshot" is empty.
void StoreSampleList();

// Appends every recorded sample that still exists and is not yet listed, then
// asks whether to open the sample folder and opens it on Yes.
void LoadSampleFiles(QTreeWidget* list, QWidget* owner);

// The "Load Sample/Example Files" button: LoadSampleFiles under the error trap.
void PushButton5_Click(ListWindow& window);

} // namespace SampleFiles

#pragma once

#include "common/PointerShape.h"

#include <QString>

class QTreeWidget;
class QWidget;

// The controls of the main window that the file-list intake reads and writes.
class ListWindow : public virtual WindowPointer {
public:
    virtual QWidget* ownerWidget() = 0;  // owner of dialogs and message boxes
    virtual QTreeWidget* fileList() = 0; // `ListView1`
    // Sets the output folder box `Text1`; its change handling stores "Output Folder".
    virtual void setOutputFolderText(const QString& text) = 0;
};

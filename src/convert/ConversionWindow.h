#pragma once

#include "PointerShape.h"

#include <QString>

class QTreeWidget;
class QWidget;
class TextProgressBar;

// The controls of the main window that the conversion reads and writes. The
// output choice, the folder text and the bitrate text are read afresh each
// time, since the user may change them while a batch runs.
class ConversionWindow : public virtual WindowPointer {
public:
    virtual QWidget* ownerWidget() = 0;           // owner of message boxes
    virtual QTreeWidget* fileList() = 0;          // `ListView1`
    virtual bool option1Selected() const = 0;     // "Save results to this folder:"
    virtual bool option2Selected() const = 0;     // "Save results in folder of original file"
    virtual QString outputFolderText() const = 0; // `Text1`
    virtual QString bitrateText() const = 0;      // `Combo1`
    virtual TextProgressBar* progressBar() = 0;   // `ProgressBar1`
};

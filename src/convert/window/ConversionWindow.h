#pragma once

#include "common/PointerShape.h"

#include <QString>

class Progress;
class QWidget;

// The controls of the main window that the conversion reads and writes. The
// output choice, the folder text and the bitrate text are read afresh each
// time, since the user may change them while a batch runs.
class ConversionWindow : public virtual WindowPointer {
public:
    virtual QWidget* ownerWidget() = 0; // owner of message boxes, handed on unopened
    // The items of `ListView1`: how many there are now, and the text of the one at
    // a 1-based position (AppError 9, subscript out of range, when there is none).
    virtual int itemCount() const = 0;
    virtual QString itemText(int position) const = 0;
    virtual bool option1Selected() const = 0;     // "Save results to this folder:"
    virtual bool option2Selected() const = 0;     // "Save results in folder of original file"
    virtual QString outputFolderText() const = 0; // `Text1`
    virtual QString bitrateText() const = 0;      // `Combo1`
    virtual Progress& progress() = 0;             // `ProgressBar1`
};

#pragma once

#include <QString>

// One file of a batch without a window: the source and where its result goes.
// A non-empty `refusal` says why the file is not converted at all (found when
// the batch was planned: another input's result, or the input itself).
struct HeadlessItem {
    QString input;
    QString output;
    QString refusal;
    bool leftOut = false; // what a folder walk left out; `refusal` says why
    // Not empty: said with the file's outcome, whatever it is (the result was
    // given a numbered name because another source's result has its name).
    QString note{};
};

#pragma once

#include <QString>

// `ProgressBar1` as the conversion sees it: a 0..100 value and a text of its
// own. Any value may be asked for (negative, above 100, fractional, NaN); the
// bar clamps it and never fails.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setBarValue(double value) = 0;
    virtual int barValue() const = 0;
    virtual void setBarText(const QString& text) = 0;
    virtual QString barText() const = 0;

    // The whole number a bar shows for an asked value: clamped to 0..100 (NaN
    // gives 0), halves to the even neighbour (12.5 gives 12, 13.5 gives 14) as
    // the runners' own arithmetic rounds. Every bar, real or recording, shows this.
    static int shownValue(double value);
};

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
};

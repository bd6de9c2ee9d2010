#pragma once

#include "convert/window/Progress.h"

#include <QProgressBar>

// `ProgressBar1`: a 0..100 bar that shows a text of its own on the bar. Any
// value can be set (negative, above 100, fractional, NaN); it is clamped and
// never fails, so a runner that asks for 110 keeps waiting for its tool.
class TextProgressBar : public QProgressBar, public Progress {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    void setBarValue(double value) override;
    int barValue() const override { return value(); }

    void setBarText(const QString& text) override;
    QString barText() const override { return barText_; }

    QString text() const override { return barText_; }

Q_SIGNALS:
    // Every change of the bar's own text, as it happens.
    void barTextChanged(const QString& text);

private:
    QString barText_;
};

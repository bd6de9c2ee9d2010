#include "app/TextProgressBar.h"

#include <cmath>

TextProgressBar::TextProgressBar(QWidget* parent)
    : QProgressBar(parent), barText_(QStringLiteral("Progress Bar")) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setBarValue(double value) {
    if (std::isnan(value)) {
        value = 0.0;
    }
    const double clamped = std::clamp(value, 0.0, 100.0);
    setValue(static_cast<int>(std::lround(clamped)));
}

void TextProgressBar::setBarText(const QString& text) {
    if (barText_ == text) {
        return;
    }
    barText_ = text;
    update();
    Q_EMIT barTextChanged(barText_);
}

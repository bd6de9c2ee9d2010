#include "app/TextProgressBar.h"

#include <algorithm>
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
    // Halves go to the even neighbour (12.5 gives 12, 13.5 gives 14), as the
    // runners' own arithmetic rounds.
    double whole = std::floor(clamped);
    const double rest = clamped - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    setValue(static_cast<int>(whole));
}

void TextProgressBar::setBarText(const QString& text) {
    if (barText_ == text) {
        return;
    }
    barText_ = text;
    update();
    Q_EMIT barTextChanged(barText_);
}

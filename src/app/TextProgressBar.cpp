/*
 * Holds a 0..100 bar whose shown text is barText_; setBarValue converts the value with shownValue
 * before it is stored.
 */
#include "app/TextProgressBar.h"

TextProgressBar::TextProgressBar(QWidget* parent)
    : QProgressBar(parent), barText_(QStringLiteral("Progress Bar")) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setBarValue(double value) {
    setValue(shownValue(value));
}

void TextProgressBar::setBarText(const QString& text) {
    // An unchanged text costs no repaint and emits no signal.
    if (barText_ == text) {
        return;
    }
    barText_ = text;
    update();
    Q_EMIT barTextChanged(barText_);
}

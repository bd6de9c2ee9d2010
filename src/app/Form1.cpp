#include "Form1.h"

#include "Twips.h"

Form1::Form1(QWidget* parent) : QWidget(parent) {
    setFixedSize(twips(8040), twips(7530));
}

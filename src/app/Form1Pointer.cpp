// The pointer scheme: one shape for the whole window (0 arrow, 99 hand, 11
// busy), set by hovering over controls unless the window is busy.
#include "app/Form1.h"

#include "app/FileListView.h"
#include "app/TextProgressBar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

QCursor Form1::cursorFor(int shape) const {
    switch (shape) {
    case PointerShape::Busy:
        return QCursor(Qt::WaitCursor);
    case PointerShape::Hand:
        return handPicture_ ? *handPicture_ : QCursor(Qt::PointingHandCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

void Form1::setMousePointer(int shape) {
    if (shape != PointerShape::Busy && shape != PointerShape::Hand) {
        shape = PointerShape::Arrow;
    }
    const bool wasBusy = mousePointer_ == PointerShape::Busy;
    mousePointer_ = shape;
    setCursor(cursorFor(shape));
    // The list keeps a pointer of its own while dragging; the busy pointer covers
    // it, and once the busy pointer ends the list's own shows again.
    if (shape == PointerShape::Busy) {
        ListView1->viewport()->setCursor(Qt::WaitCursor);
    } else if (wasBusy) {
        ListView1->viewport()->unsetCursor();
    }
    // Text boxes keep their text pointer while the window shows the arrow.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (shape == PointerShape::Arrow) {
            edit->setCursor(Qt::IBeamCursor);
        } else {
            edit->setCursor(cursorFor(shape));
        }
    }
}

// The control under the pointer decides: the nearest control with a rule of its own.
void Form1::applyPointerRule(QWidget* under) {
    if (mousePointer_ == PointerShape::Busy) {
        return;
    }
    for (QWidget* w = under; w; w = w->parentWidget()) {
        if (w == this) {
            setMousePointer(PointerShape::Arrow);
            return;
        }
        if (w == Combo1 || w == ProgressBar1) {
            return; // no rule: the shape stays as it was
        }
        const auto rule = hoverShape_.constFind(w);
        if (rule != hoverShape_.constEnd()) {
            setMousePointer(rule.value());
            return;
        }
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    applyPointerRule(childAt(event->position().toPoint()) ? childAt(event->position().toPoint())
                                                          : this);
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* move = static_cast<QMouseEvent*>(event);
        QWidget* under = childAt(widget->mapTo(this, move->position().toPoint()));
        applyPointerRule(under ? under : widget);
    }
    return QWidget::eventFilter(watched, event);
}

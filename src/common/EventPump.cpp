#include "common/EventPump.h"

#include <QCoreApplication>

namespace {
constexpr qint64 MinimumIntervalMs = 10;
}

void EventPump::pump() {
    if (sinceLast_.isValid() && sinceLast_.elapsed() < MinimumIntervalMs) {
        return;
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
    sinceLast_.start();
}

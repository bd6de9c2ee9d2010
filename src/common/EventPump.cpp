/*
 * Returns early while fewer than minimumIntervalMs_ have passed; the timer restarts after each
 * pass, even with no application running.
 */
#include "common/EventPump.h"

#include <QCoreApplication>

void EventPump::pump() {
    if (sinceLast_.isValid() && sinceLast_.elapsed() < minimumIntervalMs_) {
        return;
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
    sinceLast_.start();
}

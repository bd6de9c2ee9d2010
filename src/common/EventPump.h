#pragma once

#include <QElapsedTimer>

// Lets pending window events run during long work on the one thread, so the
// window repaints and answers. Processing events costs far more than a folder
// or a character of work, so it runs at most every ~10 ms; the first call
// always pumps.
class EventPump {
public:
    // A shorter interval (0: every call) is for tests that count the pumps.
    explicit EventPump(qint64 minimumIntervalMs = 10) : minimumIntervalMs_(minimumIntervalMs) {}

    void pump();

private:
    qint64 minimumIntervalMs_;
    QElapsedTimer sinceLast_;
};

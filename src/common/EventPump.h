#pragma once

#include <QElapsedTimer>

// Lets pending window events run during long work on the one thread, so the
// window repaints and answers. Processing events costs far more than a folder
// or a character of work, so it runs at most every ~10 ms; the first call
// always pumps.
class EventPump {
public:
    void pump();

private:
    QElapsedTimer sinceLast_;
};

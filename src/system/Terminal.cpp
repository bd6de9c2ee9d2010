/*
 * Small wrappers over isatty, the terminal-size ioctl and the scheduler's affinity mask.
 */
#include "system/Terminal.h"

#include <QThread>

#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Terminal {

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

int columns(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Falls back to Qt's count, at least 1, when the mask cannot be read or is empty.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    return qMax(1, QThread::idealThreadCount());
}

} // namespace Terminal

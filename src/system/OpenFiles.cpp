/*
 * Lifts the soft limit on open descriptors to the hard limit and reports the limit then in force
 * as a qint64.
 */
#include "system/OpenFiles.h"

#include <limits>
#include <sys/resource.h>

qint64 raiseOpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024; // what a process is given when nobody says otherwise
    }
    // If raising fails, the old soft limit is reported.
    if (limit.rlim_cur != limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    // Unlimited, or too large for qint64, reads as qint64's maximum.
    if (limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max())) {
        return std::numeric_limits<qint64>::max();
    }
    return qint64(limit.rlim_cur);
}

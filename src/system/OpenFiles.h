#pragma once

#include <QtGlobal>

// Raises this process's limit of open files to the highest it may have (the
// soft limit to the hard one) and returns the limit now in force.
qint64 raiseOpenFileLimit();

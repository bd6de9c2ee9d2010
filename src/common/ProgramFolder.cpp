#include "common/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ProgramFolder {

namespace {
QString overridden;
}

QString path() {
    if (!overridden.isEmpty()) {
        return overridden;
    }
    // The real folder of the executable, links resolved, so an installed copy
    // started through a link on the PATH still finds its side files.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return exe.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(exe).path();
}

void overridePath(const QString& folder) {
    overridden = folder;
}

} // namespace ProgramFolder

#include "common/AppTitle.h"

#include <QGuiApplication>

namespace {
QString currentTitle = ProductName;
constexpr int MaxTitleLength = 40;
} // namespace

QString deriveApplicationTitle(const QString& productName) {
    QString title = productName;
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0) {
            break;
        }
        title.truncate(blank);
    } while (title.size() > MaxTitleLength);
    return title;
}

void SetApplicationTitle(const QString& productName) {
    currentTitle = deriveApplicationTitle(productName);
    if (qGuiApp) {
        QGuiApplication::setApplicationDisplayName(currentTitle);
    }
}

QString applicationTitle() {
    return currentTitle;
}

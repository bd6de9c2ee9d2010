#include "common/AppTitle.h"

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

// Held here and given to each message box as its title. It is not made Qt's
// application display name: Qt adds that name to every window title, and a
// title must read exactly as given ("Application Error", not "Application
// Error — Tessarine").
void SetApplicationTitle(const QString& productName) {
    currentTitle = deriveApplicationTitle(productName);
}

QString applicationTitle() {
    return currentTitle;
}

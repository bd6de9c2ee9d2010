#include "common/ErrorTrap.h"

#include "common/AppTitle.h"
#include "common/Prompts.h"

ErrorTrap::ErrorTrap(QWidget* owner, QString location)
    : owner_(owner), location_(std::move(location)) {}

void ErrorTrap::report(const QString& description) {
    prompts().errorBox(owner_, errorText(description, location_, line_));
}

QString ErrorTrap::errorText(const QString& description, const QString& location, int line) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + SupportEmail;
}

/*
 * Points HOME, the desktop folder, XDG_CONFIG_HOME and the QSettings user-scope INI path into one
 * fresh temporary folder, and installs the scripted prompts. The destructor removes the prompts
 * and clears the program-folder override, so a second live instance would have both undone when
 * the first one ends.
 */
#include "support/TestEnvironment.h"

#include "common/ProgramFolder.h"
#include "common/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

TestEnvironment::TestEnvironment() {
    QDir(dir_.path()).mkpath(QStringLiteral("home/Desktop"));
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    qputenv("HOME", QFile::encodeName(dir_.path() + QStringLiteral("/home")));
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(desktop()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
    // QSettings looks for user-scope INI files here, so settings written through QSettings in that
    // format land in the temporary config folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       dir_.path() + QStringLiteral("/config"));
    setPrompts(&prompts);
}

TestEnvironment::~TestEnvironment() {
    setPrompts(nullptr);
    ProgramFolder::overridePath(QString());
}

QString TestEnvironment::desktop() const {
    return dir_.path() + QStringLiteral("/home/Desktop");
}

QString TestEnvironment::settingsFile() const {
    return SettingsStore::fileName();
}

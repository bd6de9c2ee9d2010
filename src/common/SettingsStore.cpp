#include "common/SettingsStore.h"

#include "system/AppError.h"

#include <QSettings>

namespace SettingsStore {

namespace {

const QString Application = QStringLiteral("Velmora");
const QString Section = QStringLiteral("Tessarine");

QSettings open() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, Application, Application);
}

// The INI format decodes an unquoted comma-separated value as a list; values are
// always written as one text, so join anything read back as a list.
QString asText(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

} // namespace

QString Read(const QString& key, const QString& defaultText) {
    QSettings settings = open();
    settings.beginGroup(Section);
    if (!settings.contains(key)) {
        return defaultText;
    }
    return asText(settings.value(key));
}

QString Read(const QString& key, int defaultNumber) {
    return Read(key, QString::number(defaultNumber));
}

// Qt shares one cache per file among all its settings objects, and a change
// that could not be written stays in it: later reads would give the value
// that was never saved. So a file that cannot be written is refused before
// anything is changed, and a change whose writing failed all the same (its
// folder refuses the lock file, the disk is full) is taken back to what was
// read before it, so the store reads what the file holds.
void Write(const QString& key, const QString& text) {
    QSettings settings = open();
    if (!settings.isWritable()) {
        throw AppError(ErrNo::PathFileAccess);
    }
    settings.beginGroup(Section);
    const bool existed = settings.contains(key);
    const QVariant before = settings.value(key);
    settings.setValue(key, text);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (existed) {
            settings.setValue(key, before);
        } else {
            settings.remove(key);
        }
        throw AppError(ErrNo::PathFileAccess);
    }
}

bool parseTruth(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok) {
        throw AppError(ErrNo::TypeMismatch);
    }
    return number != 0.0;
}

bool ReadTruth(const QString& key, int defaultNumber) {
    return parseTruth(Read(key, defaultNumber));
}

QString fileName() {
    return open().fileName();
}

} // namespace SettingsStore

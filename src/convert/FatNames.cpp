/*
 * Makes names a FAT file system accepts by replacing refused characters, cutting the stem to fit
 * beside the ending, and trimming trailing dots and spaces; folded gives the comparison key.
 */
#include "convert/FatNames.h"

namespace FatNames {

namespace {

bool refused(QChar c) {
    return c.unicode() < 0x20 || QStringLiteral("\"*/:<>?\\|").contains(c);
}

} // namespace

QString name(const QString& stem, const QString& ending) {
    QString cleaned = stem;
    for (QChar& c : cleaned) {
        if (refused(c)) {
            c = QLatin1Char('_');
        }
    }
    // With an ending of 300 units, room is 0 and the stem goes entirely.
    const qsizetype room = qMax<qsizetype>(0, MaxLength - ending.size());
    if (cleaned.size() > room) {
        qsizetype cut = room;
        if (cut > 0 && cleaned.at(cut - 1).isHighSurrogate()) {
            --cut; // the pair goes whole
        }
        cleaned.truncate(cut);
    }
    QString whole = cleaned + ending;
    while (whole.endsWith(QLatin1Char('.')) || whole.endsWith(QLatin1Char(' '))) {
        whole.chop(1);
    }
    return whole.isEmpty() ? QStringLiteral("_") : whole;
}

QString folded(const QString& path) {
    return path.toCaseFolded();
}

} // namespace FatNames

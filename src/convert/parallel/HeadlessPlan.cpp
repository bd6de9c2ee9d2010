#include "convert/parallel/HeadlessPlan.h"

#include "system/RegularFile.h"

#include "convert/OutputPath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace HeadlessPlan {

namespace {

// One key per file: links and "." or ".." steps resolved where the file exists.
QString fileKey(const QString& path) {
    const QFileInfo file(path);
    QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    // A result not made yet: its folder may still be reached through a link.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? OutputPath::identity(path)
                            : folder + QLatin1Char('/') + file.fileName();
}

} // namespace

QString outputPath(const Source& source, const Destination& destination) {
    if (destination.beside) {
        return OutputPath::besideOriginal(source.path);
    }
    if (!destination.keepTree || source.root.isEmpty()) {
        return OutputPath::inChosenFolder(destination.folder, source.path);
    }
    // The root's own name, then the source's folder below the root.
    const QString root = QDir::cleanPath(source.root);
    const QString relative = QDir(root).relativeFilePath(QFileInfo(source.path).path());
    QString folder = destination.folder + QLatin1Char('/') + QFileInfo(root).fileName();
    if (relative != QLatin1String(".")) {
        folder += QLatin1Char('/') + relative;
    }
    return OutputPath::inChosenFolder(folder, source.path);
}

QList<HeadlessItem> items(const QList<Source>& sources, const Destination& destination) {
    QSet<QString> inputKeys;
    QHash<QString, QString> inputOfKey;
    QList<Source> unique;
    for (const Source& source : sources) {
        if (!source.leftOut.isEmpty()) {
            unique.append(source);
            continue;
        }
        const QString key = fileKey(source.path);
        if (!inputKeys.contains(key)) {
            inputKeys.insert(key);
            inputOfKey.insert(key, source.path);
            unique.append(source);
        }
    }
    QList<HeadlessItem> result;
    QHash<QString, QString> firstInputOfOutput;
    for (const Source& source : unique) {
        if (!source.leftOut.isEmpty()) {
            result.append({source.path, QString(), source.leftOut, true});
            continue;
        }
        HeadlessItem item{source.path, outputPath(source, destination), {}};
        const QString outputKey = fileKey(item.output);
        if (!QFileInfo::exists(source.path)) {
            item.refusal =
                isOutOfReach(source.path)
                    ? QStringLiteral("no permission to reach it: a folder on its way is closed "
                                     "to this user")
                    : QStringLiteral("the file is missing");
        } else if (OutputPath::namesInput(item.output, source.path)) {
            item.refusal = QStringLiteral("the result would replace the source itself");
        } else if (inputKeys.contains(outputKey)) {
            item.refusal = QStringLiteral("the result would replace the source %1")
                               .arg(inputOfKey.value(outputKey));
        } else if (firstInputOfOutput.contains(outputKey)) {
            item.refusal = QStringLiteral("%1 is also the result of %2, which is converted")
                               .arg(item.output, firstInputOfOutput.value(outputKey));
        } else {
            firstInputOfOutput.insert(outputKey, source.path);
        }
        result.append(item);
    }
    return result;
}

} // namespace HeadlessPlan

#include "convert/parallel/HeadlessPlan.h"

#include "convert/FileGuards.h"
#include "convert/OutputPath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace HeadlessPlan {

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
        const QString key = OutputPath::fileKey(source.path);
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
        const QString outputKey = OutputPath::fileKey(item.output);
        if (const QString why = FileGuards::unreachable(source.path); !why.isEmpty()) {
            item.refusal = why;
        } else if (OutputPath::namesInput(item.output, source.path)) {
            item.refusal = FileGuards::replacesInput(source.path, true);
        } else if (inputKeys.contains(outputKey)) {
            item.refusal = FileGuards::replacesInput(inputOfKey.value(outputKey), false);
        } else if (firstInputOfOutput.contains(outputKey)) {
            // Earlier wins: the first input keeps the output.
            item.refusal =
                FileGuards::earlierWins(item.output, firstInputOfOutput.value(outputKey));
        } else {
            firstInputOfOutput.insert(outputKey, source.path);
        }
        result.append(item);
    }
    return result;
}

} // namespace HeadlessPlan

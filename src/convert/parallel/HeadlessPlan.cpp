#include "convert/parallel/HeadlessPlan.h"

#include "convert/FileGuards.h"
#include "convert/FileKey.h"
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

MirrorScope mirrorScope(const QList<Source>& sources, const Destination& destination) {
    // The output folder of a folder below a named one is the folder a file
    // directly in it goes to.
    const auto outputFolderOf = [&destination](const QString& folder, const QString& root) {
        const Source inside{folder + QStringLiteral("/x.flac"), root, {}};
        return QDir::cleanPath(QFileInfo(outputPath(inside, destination)).path());
    };
    MirrorScope scope;
    for (const Source& source : sources) {
        if (source.root.isEmpty()) {
            continue;
        }
        const QString root = QDir::cleanPath(source.root);
        const QString followed = outputFolderOf(root, root);
        if (!scope.scopes.contains(followed)) {
            scope.scopes.append(followed);
        }
        if (!source.leftOut.isEmpty()) {
            // A folder that could not be read keeps all below its output
            // folder; a file left out keeps its folder's.
            const QString path = QDir::cleanPath(source.path);
            const bool folder = QFileInfo(path).isDir();
            const QString kept =
                folder ? outputFolderOf(path, root) : outputFolderOf(QFileInfo(path).path(), root);
            if (!scope.kept.contains(kept)) {
                scope.kept.append(kept);
            }
        }
    }
    return scope;
}

QList<HeadlessItem> items(const QList<Source>& sources, const Destination& destination) {
    QSet<QString> inputKeys;
    BatchInputs inputs;
    QList<Source> unique;
    for (const Source& source : sources) {
        if (!source.leftOut.isEmpty()) {
            unique.append(source);
            continue;
        }
        const FileKey key(source.path);
        if (!inputKeys.contains(key.key())) {
            inputKeys.insert(key.key());
            inputs.add(key);
            unique.append(source);
        }
    }
    QList<HeadlessItem> result;
    QHash<QString, QString> firstInputOfOutput;
    // The guards on names are judged here, where every input is known; the
    // rest as each file starts.
    FileGuards::Rules onNames;
    onNames.atPaths = false;
    onNames.readOnly = false;
    for (const Source& source : unique) {
        if (!source.leftOut.isEmpty()) {
            result.append({source.path, QString(), source.leftOut, true});
            continue;
        }
        HeadlessItem item{source.path, outputPath(source, destination), {}};
        const FileKey output(item.output);
        item.refusal = FileGuards::refuse(FileKey(source.path), output, &inputs, onNames);
        if (item.refusal.isEmpty() && firstInputOfOutput.contains(output.key())) {
            // Earlier wins: the first input keeps the output.
            item.refusal =
                FileGuards::earlierWins(item.output, firstInputOfOutput.value(output.key()));
        } else if (item.refusal.isEmpty()) {
            firstInputOfOutput.insert(output.key(), source.path);
        }
        result.append(item);
    }
    return result;
}

} // namespace HeadlessPlan

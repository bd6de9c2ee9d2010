#include "convert/parallel/HeadlessPlan.h"

#include "convert/FatNames.h"
#include "convert/FileGuards.h"
#include "convert/FileKey.h"
#include "convert/OutputPath.h"
#include "system/MainModule.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace HeadlessPlan {

namespace {

QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The folders between the destination folder and the result, in order; false
// when the source has no place there (not below --relative-to's folder).
bool foldersBelow(const Source& source, const Destination& destination, QStringList& folders) {
    if (!destination.relativeTo.isEmpty()) {
        const QString root = cleanAbsolute(destination.relativeTo);
        const QString path = cleanAbsolute(source.path);
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (!path.startsWith(prefix)) {
            return false;
        }
        folders = path.mid(prefix.size()).split(QLatin1Char('/'));
        folders.removeLast(); // the file's own name
        return true;
    }
    if (destination.keepTree && !source.root.isEmpty()) {
        // The root's own name, then the source's folder below the root.
        const QString root = QDir::cleanPath(source.root);
        const QString relative = QDir(root).relativeFilePath(QFileInfo(source.path).path());
        folders << QFileInfo(root).fileName();
        if (relative != QLatin1String(".")) {
            folders << relative.split(QLatin1Char('/'));
        }
    }
    return true;
}

// The result's place in `folder` (below the destination folder) under a name
// with `ending` (".mp3", " (2).mp3").
QString resultIn(const QString& folder, const Source& source, const Destination& destination,
                 const QString& ending) {
    if (!destination.fatNames) {
        return Main::NormalizeBackslashes(folder + QLatin1Char('/') +
                                          OutputPath::stem(source.path) + ending);
    }
    return Main::NormalizeBackslashes(folder + QLatin1Char('/') +
                                      FatNames::name(OutputPath::stem(source.path), ending));
}

// The folder below the destination folder the source's result goes in.
QString resultFolder(const QStringList& folders, const Destination& destination) {
    QString folder = destination.folder;
    for (const QString& name : folders) {
        if (!name.isEmpty()) {
            folder += QLatin1Char('/') + (destination.fatNames ? FatNames::name(name) : name);
        }
    }
    return folder;
}

// Gives the item, whose result's name another source's result already takes,
// the first free numbered name in its folder (" (2)", then " (3)"...) and the
// note that says so.
template <typename KeyOf>
void numberName(HeadlessItem& item, const Source& source, const Destination& destination,
                const QHash<QString, HeadlessItem>& taken, const KeyOf& keyOf) {
    const QString plain = item.output;
    const QString folder = QFileInfo(plain).path();
    for (int number = 2; taken.contains(keyOf(item.output)); ++number) {
        item.output =
            resultIn(folder, source, destination, QStringLiteral(" (%1).mp3").arg(number));
    }
    const HeadlessItem& first = taken.value(keyOf(plain));
    item.note = FileGuards::numberedName(QFileInfo(item.output).fileName(),
                                         QFileInfo(first.output).fileName(), first.input);
}

} // namespace

QString outputPath(const Source& source, const Destination& destination) {
    if (destination.beside) {
        return OutputPath::besideOriginal(source.path);
    }
    QStringList folders;
    if (!foldersBelow(source, destination, folders)) {
        return QString();
    }
    return resultIn(resultFolder(folders, destination), source, destination,
                    QStringLiteral(".mp3"));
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
    QHash<QString, HeadlessItem> firstOfOutput;
    // Names for a FAT card: two results whose paths differ only in case
    // would meet in one file there, whatever stands here now.
    const auto keyOf = [&destination](const QString& output) {
        const FileKey key(output);
        return destination.fatNames ? FatNames::folded(key.text()) : key.key();
    };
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
        if (item.output.isEmpty()) {
            item.refusal = FileGuards::notBelowRoot(destination.relativeTo);
            result.append(item);
            continue;
        }
        QString key = keyOf(item.output);
        if (destination.fatNames && firstOfOutput.contains(key)) {
            numberName(item, source, destination, firstOfOutput, keyOf);
            key = keyOf(item.output);
        }
        item.refusal =
            FileGuards::refuse(FileKey(source.path), FileKey(item.output), &inputs, onNames);
        if (item.refusal.isEmpty() && firstOfOutput.contains(key)) {
            // Earlier wins: the first input keeps the output.
            item.refusal = FileGuards::earlierWins(item.output, firstOfOutput.value(key).input);
        } else if (item.refusal.isEmpty()) {
            firstOfOutput.insert(key, item);
        }
        result.append(item);
    }
    return result;
}

} // namespace HeadlessPlan

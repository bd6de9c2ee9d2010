#pragma once

#include "convert/parallel/HeadlessItem.h"

#include <QList>
#include <QString>

// Where each result of a batch without a window goes, and which files cannot
// be converted at all.
namespace HeadlessPlan {

// One input as the intake found it: a file named as such has no root; a file
// found by walking a named folder has that folder as its root.
struct Source {
    QString path;
    QString root;
    QString leftOut{}; // not empty: the walk of `root` left `path` out, for this reason
};

struct Destination {
    bool beside = false;   // next to each source
    QString folder;        // otherwise: this folder
    bool keepTree = false; // under `folder`, each root's own name and subfolders
    // Not empty: under `folder`, each source's path below this folder (a
    // source outside it is refused).
    QString relativeTo{};
    // Every name below `folder` one a FAT or exFAT file system takes.
    bool fatNames = false;
};

// The result path of one source ("stem.mp3"); empty when the source has no
// place under the folder (not below `relativeTo`).
QString outputPath(const Source& source, const Destination& destination);

// The items in intake order. The same file named twice (or named and found in
// a folder, or reached through a link) is taken once. A result path that names
// an input of the batch, or that an earlier input's result already takes, is
// refused with the reason; a source that does not exist is refused as missing,
// one not below `relativeTo` as such. With `fatNames`, results meet by their
// case-folded paths, and a later one whose result's name is taken gets the
// first free numbered name (" (2)", " (3)"...) and a note saying so instead.
// What a walk left out stays in its place, named with its reason.
QList<HeadlessItem> items(const QList<Source>& sources, const Destination& destination);

// The output folders a mirror keeps in step with the named folders: what it
// may remove lies in `scopes`, never in or below a folder of `kept`.
struct MirrorScope {
    // For each named folder, the output folder that follows it.
    QStringList scopes;
    // The output folders of what a walk left out (a folder it could not read,
    // a file it could not take): a result there may still have its source.
    QStringList kept;
};

MirrorScope mirrorScope(const QList<Source>& sources, const Destination& destination);

} // namespace HeadlessPlan

#pragma once

#include "convert/FileOutcome.h"
#include "convert/FolderCover.h"
#include "convert/ResultTags.h"
#include "convert/parallel/ExistingResult.h"
#include "convert/parallel/HeadlessItem.h"
#include "convert/parallel/HeadlessPlan.h"
#include "convert/parallel/MirrorManifest.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// A mirror's output tree kept in step with its named folders, besides the
// results themselves: each folder's cover image copied beside its results
// (and embedded in a result whose source holds no picture), and what no
// longer has a source removed, each said in a line of its own. Only a result
// of ours (the mark, owned by the user running the program) and a cover the
// mirror copied (MirrorManifest) are ever replaced or removed.
class MirrorUpkeep {
public:
    struct Plan {
        QString root; // the --output folder
        HeadlessPlan::MirrorScope scope;
        bool dryRun = false;
        int artMax = 0;
        // The name a copied cover takes in the output tree (the --names rule).
        std::function<QString(const QString& name)> nameOf{};
    };
    using Tell = std::function<void(const FileOutcome&)>;

    explicit MirrorUpkeep(Plan plan);

    // The pictures the result of `input` should hold: the --art-max asked,
    // and its folder's cover when the source holds no picture.
    ExistingResult::Pictures expected(const QString& input);
    // What the tag step is to do with the pictures of `input`'s result.
    ResultTags::PictureRule pictureRule(const QString& input);

    // After the batch: the folders' covers copied beside their results, then
    // results whose source is gone and covers no folder has now removed, with
    // the folders that emptied.
    void finish(const QList<HeadlessItem>& items, const Tell& tell);

private:
    struct KnownCover {
        QString path; // empty: the folder has none
        QByteArray id;
    };
    const KnownCover& coverOf(const QString& sourceFolder);
    // Copies the cover of `sourceFolder` into `outputFolder` unless the copy
    // there is in step; adds where it belongs to expectedCovers_.
    void placeCover(const QString& sourceFolder, const QString& outputFolder, const Tell& tell);
    // True when a copy of the mirror's stands at `target`, made from the
    // cover `id` at the --art-max asked.
    bool inStep(const QString& target, const QByteArray& id);
    void prune(const QString& scope, const QSet<QString>& results, const Tell& tell);
    bool kept(const QString& path) const;

    Plan plan_;
    MirrorManifest manifest_;
    QHash<QString, KnownCover> covers_; // by source folder
    QSet<QString> expectedCovers_;      // where the folders' covers belong now
};

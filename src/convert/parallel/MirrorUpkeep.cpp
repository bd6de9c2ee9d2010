/*
 * Keeps a mirror's output tree in step after a batch: it copies each source folder's cover next to
 * its results and removes results and covers that no longer have a source, reporting each action
 * through Tell. coverOf caches the cover's path and id for each source folder; expected and
 * pictureRule use that cache while results are made, and placeCover uses it afterwards. finish
 * places the covers first, filling expectedCovers_, and only then prunes, so a cover just placed
 * or found in step is never a removal candidate. The manifest is saved last, and never in a dry
 * run.
 */
#include "convert/parallel/MirrorUpkeep.h"

#include "convert/CoverArt.h"
#include "convert/FlacHeader.h"
#include "convert/Reasons.h"
#include "convert/ResultMark.h"
#include "system/AppError.h"
#include "system/PendingFile.h"
#include "system/RegularFile.h"
#include "system/TreeUpkeep.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// The match ignores case, so "Song.MP3" counts as a result; any other name in a scope is handled
// as a possible cover.
bool isResultName(const QString& path) {
    return path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

// A separator must follow the folder, so "/out/A" does not contain "/out/AB".
bool within(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// True when `file` is the copy the list names: the user's, holding the very
// bytes it was written with.
bool isListedCopy(const ReadableFile& file, const MirrorManifest::Copy* copy) {
    // A file over the largest cover size is never read whole and never counts as the mirror's
    // copy.
    if (copy == nullptr || !file.isOpen() || !file.ownedByUser() ||
        file.size() > FolderCover::LargestCover) {
        return false;
    }
    // The whole file is hashed and compared with the listed digest, so a copy edited since it was
    // written is no longer treated as the mirror's.
    return MirrorManifest::sha256(file.readAt(0, file.size()).value_or(QByteArray())) ==
           copy->sha256;
}

} // namespace

// plan_ is declared before manifest_, so plan_.root is already set when the manifest reads its
// list.
MirrorUpkeep::MirrorUpkeep(Plan plan) : plan_(std::move(plan)), manifest_(plan_.root) {
    if (!plan_.nameOf) {
        // Without a naming rule, a copied cover keeps the source's name as it is.
        plan_.nameOf = [](const QString& name) { return name; };
    }
}

const MirrorUpkeep::KnownCover& MirrorUpkeep::coverOf(const QString& sourceFolder) {
    const auto found = covers_.constFind(sourceFolder);
    if (found != covers_.constEnd()) {
        return found.value();
    }
    // Only what tells the cover apart is kept: the bytes are read again when
    // a result or a copy takes them.
    const FolderCover::Cover cover = FolderCover::find(sourceFolder);
    // A folder with no cover is cached as an empty KnownCover, so it is not searched again.
    return covers_
        .insert(sourceFolder, cover.found() ? KnownCover{cover.path, cover.id} : KnownCover{})
        .value();
}

ExistingResult::Pictures MirrorUpkeep::expected(const QString& input) {
    ExistingResult::Pictures pictures;
    pictures.artMax = plan_.artMax;
    const KnownCover& cover = coverOf(QFileInfo(input).absolutePath());
    // The folder's cover is expected only when the source holds no picture of its own.
    if (!cover.path.isEmpty() &&
        !FlacHeader::holdsPicture(ReadableFile(input, ReadableFile::Rule::Source))) {
        pictures.folderCover = cover.id;
    }
    return pictures;
}

ResultTags::PictureRule MirrorUpkeep::pictureRule(const QString& input) {
    ResultTags::PictureRule rule;
    rule.artMax = plan_.artMax;
    const QString folder = QFileInfo(input).absolutePath();
    if (!coverOf(folder).path.isEmpty()) {
        // A new lookup is made only when the cached one found a cover.
        rule.folderCover = FolderCover::find(folder); // the tag step takes it only when needed
    }
    return rule;
}

void MirrorUpkeep::finish(const QList<HeadlessItem>& items, const Tell& tell) {
    // Each folder of sources with the output folder its results went to, in
    // a fixed order; only below a followed folder.
    QMap<QString, QString> folders;
    // Outputs of refused items are added too, so prune never removes a file at a result path the
    // batch named.
    QSet<QString> results;
    for (const HeadlessItem& item : items) {
        if (item.output.isEmpty()) {
            continue;
        }
        const QString output = QDir::cleanPath(item.output);
        results.insert(output);
        // Refused items get no cover placed beside them.
        if (!item.refusal.isEmpty()) {
            continue;
        }
        const QString outputFolder = QFileInfo(output).path();
        for (const QString& scope : plan_.scope.scopes) {
            if (within(outputFolder, scope)) {
                // QMap keeps the output folders sorted, so covers are placed in a fixed order. A
                // later item with the same output folder replaces the source folder recorded for
                // it.
                folders.insert(outputFolder, QFileInfo(item.input).absolutePath());
                break;
            }
        }
    }
    for (auto folder = folders.constBegin(); folder != folders.constEnd(); ++folder) {
        placeCover(folder.value(), folder.key(), tell);
    }
    // Pruning runs only after every cover has been placed, so expectedCovers_ is complete.
    for (const QString& scope : plan_.scope.scopes) {
        prune(scope, results, tell);
    }
    if (manifest_.changed() && !plan_.dryRun) {
        const QString why = manifest_.save();
        if (!why.isEmpty()) {
            // The failure is reported with no input path, as a line of its own.
            tell({QString(), plan_.root + QLatin1Char('/') + MirrorManifest::fileName(),
                  FileOutcome::State::NotRemoved,
                  QStringLiteral("the list of the covers copied could not be written: ") + why});
        }
    }
}

bool MirrorUpkeep::inStep(const QString& target, const QByteArray& id) {
    const MirrorManifest::Copy* copy = manifest_.find(target);
    // The listed entry must come from the same picture id at the same --art-max before the file's
    // bytes are checked.
    if (copy == nullptr || copy->from != id || copy->artMax != plan_.artMax) {
        return false;
    }
    return isListedCopy(ReadableFile(target, ReadableFile::Rule::Result), copy);
}

void MirrorUpkeep::placeCover(const QString& sourceFolder, const QString& outputFolder,
                              const Tell& tell) {
    const KnownCover& known = coverOf(sourceFolder);
    if (known.path.isEmpty()) {
        return;
    }
    const QFileInfo name(known.path);
    const QString asGiven = outputFolder + QLatin1Char('/') + plan_.nameOf(name.fileName());
    const QString asJpeg =
        outputFolder + QLatin1Char('/') + plan_.nameOf(name.completeBaseName() + ".jpg");
    // A copy in step is not made again (nor its picture scaled again).
    for (const QString& target : {asGiven, asJpeg}) {
        if (inStep(target, known.id)) {
            expectedCovers_.insert(target);
            return;
        }
    }
    // The cover may have vanished since it was cached; in that case nothing is copied.
    const FolderCover::Cover cover = FolderCover::find(sourceFolder);
    if (!cover.found()) {
        return;
    }
    const CoverArt::Fitted fitted = CoverArt::fit(cover.bytes, plan_.artMax);
    // A scaled picture goes under the .jpg name unless the source name already ends in .jpg or
    // .jpeg: "folder.png" scaled becomes "folder.jpg", while unscaled it stays "folder.png".
    const bool renamed = fitted.scaled() &&
                         name.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0 &&
                         name.suffix().compare(QLatin1String("jpeg"), Qt::CaseInsensitive) != 0;
    const QString target = renamed ? asJpeg : asGiven;
    // The target is recorded before the checks below, so prune leaves this path alone even when no
    // copy gets written.
    expectedCovers_.insert(target);
    // What stands there is replaced only when it is the mirror's own copy.
    const ReadableFile existing(target, ReadableFile::Rule::Result);
    QString reason;
    if (existing.isOpen()) {
        if (!isListedCopy(existing, manifest_.find(target))) {
            return; // not a copy of the mirror's: left as it is
        }
        // No reason is given when nothing stood there: the copy is new.
        reason = QStringLiteral("the folder's cover changed");
    } else if (!existing.missing()) {
        return; // a link, a folder or a device: never the mirror's
    }
    if (plan_.dryRun) {
        // A dry run reports the copy without writing it or adding it to the list.
        tell({cover.path, target, FileOutcome::State::WouldCopyCover, reason});
        return;
    }
    try {
        PendingFile file(target, nullptr, HeldFolder::Missing::Fail,
                         PendingFile::Existing::RegularOrNone);
        file.append(fitted.bytes);
        file.complete();
        file.commit();
    } catch (const UnwantedTarget&) {
        // Something other than a regular file took the target meanwhile; it is left without a
        // report.
        return;
    } catch (const UnsafeFolder& error) {
        tell({cover.path, target, FileOutcome::State::NotRemoved,
              QStringLiteral("the cover could not be copied: ") +
                  Reasons::unsafeFolder(error.folder())});
        return;
    } catch (const AppError& error) {
        // A missing output folder means no result was written there, so the failure is not
        // reported.
        if (error.number() != ErrNo::PathNotFound) { // no result went there
            tell({cover.path, target, FileOutcome::State::NotRemoved,
                  QStringLiteral("the cover could not be copied: ") +
                      Reasons::cannotWriteIn(error, outputFolder)});
        }
        return;
    }
    // The copy is listed only after the commit, with the digest of the bytes written, so the next
    // run finds it in step.
    manifest_.put(target, {MirrorManifest::sha256(fitted.bytes), cover.id, plan_.artMax});
    tell({cover.path, target, FileOutcome::State::CoverCopied, reason});
}

bool MirrorUpkeep::kept(const QString& path) const {
    for (const QString& folder : plan_.scope.kept) {
        if (within(path, folder)) {
            return true;
        }
    }
    return false;
}

void MirrorUpkeep::prune(const QString& scope, const QSet<QString>& results, const Tell& tell) {
    TreeUpkeep::Rules rules;
    rules.dryRun = plan_.dryRun;
    // A result name is a candidate when the batch produced no result there; any other name is a
    // candidate only when it is listed and its folder's cover no longer belongs there.
    rules.candidate = [this, &results](const QString& path) {
        if (kept(path)) {
            return false;
        }
        if (isResultName(path)) {
            return !results.contains(path);
        }
        return manifest_.find(path) != nullptr && !expectedCovers_.contains(path);
    };
    // Removal is judged on the open file itself: a result must carry our mark, and a cover must
    // still hold its listed bytes.
    rules.removable = [this](const QString& path, const ReadableFile& file) {
        if (isResultName(path)) {
            return ResultMark::read(file).ours;
        }
        return isListedCopy(file, manifest_.find(path));
    };
    for (const TreeUpkeep::Event& event : TreeUpkeep::prune(scope, rules)) {
        FileOutcome outcome{QString(), event.path, FileOutcome::State::Removed, {}};
        // Events for folders end in '/'.
        const bool folder = event.path.endsWith(QLatin1Char('/'));
        const bool cover = !folder && manifest_.find(event.path) != nullptr;
        switch (event.kind) {
        case TreeUpkeep::Event::Kind::Removed:
        case TreeUpkeep::Event::Kind::WouldRemove:
            outcome.state = event.kind == TreeUpkeep::Event::Kind::Removed
                                ? FileOutcome::State::Removed
                                : FileOutcome::State::WouldRemove;
            outcome.reason = folder  ? QStringLiteral("a folder emptied by the removals")
                             : cover ? QStringLiteral("a cover its folder no longer has")
                                     : QStringLiteral("its source is gone");
            // The entry is dropped only on a real removal; a dry run leaves the list as it is.
            if (cover && event.kind == TreeUpkeep::Event::Kind::Removed) {
                manifest_.drop(event.path);
            }
            break;
        case TreeUpkeep::Event::Kind::NotRemoved:
            outcome.state = FileOutcome::State::NotRemoved;
            // An unsafe folder, when named, takes precedence over the plain reason.
            outcome.reason = event.unsafeFolder.isEmpty()
                                 ? event.reason
                                 : Reasons::unsafeFolder(event.unsafeFolder);
            break;
        }
        tell(outcome);
    }
}

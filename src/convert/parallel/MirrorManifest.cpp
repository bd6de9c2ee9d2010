/*
 * Loads, edits and writes back the list of covers a mirror copied into its output tree, keyed by
 * each copy's path relative to the tree's root. The constructor reads the JSON list from the root
 * folder once. find, put and drop then work on the in-memory hash, and put and drop set the
 * changed flag. save writes the whole list back sorted by path and clears the flag only once the
 * write has been committed. A list owned by another user loads as empty and is never overwritten.
 */
#include "convert/parallel/MirrorManifest.h"

#include "convert/Reasons.h"
#include "system/AppError.h"
#include "system/PendingFile.h"
#include "system/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A list longer than any tree's covers is not read.
constexpr qint64 MostBytes = qint64(64) << 20;

} // namespace

// The root is cleaned so that relative() measures from a normalized base: "/out/" becomes "/out",
// and keys match however the root was given.
MirrorManifest::MirrorManifest(const QString& root) : root_(QDir::cleanPath(root)) {
    const ReadableFile file(root_ + QLatin1Char('/') + fileName(), ReadableFile::Rule::Result);
    // A missing list is not foreign, so save may still create one; only a list that opened and is
    // not the user's is marked.
    foreign_ = file.isOpen() && !file.ownedByUser();
    // Each of these cases leaves copies_ empty, so the mirror then treats no file as its own copy.
    if (!file.isOpen() || foreign_ || file.size() > MostBytes) {
        return;
    }
    // A failed read gives empty bytes, which parse to a null document whose object has no
    // "covers", so nothing is listed.
    const QJsonDocument document =
        QJsonDocument::fromJson(file.readAt(0, file.size()).value_or(QByteArray()));
    const QJsonArray covers = document.object().value(QStringLiteral("covers")).toArray();
    for (const QJsonValue value : covers) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("file")).toString();
        Copy copy;
        // A missing or malformed digest decodes to fewer than 32 bytes, and the size check below
        // then drops the entry.
        copy.sha256 =
            QByteArray::fromHex(entry.value(QStringLiteral("sha256")).toString().toLatin1());
        copy.from = QByteArray::fromHex(entry.value(QStringLiteral("from")).toString().toLatin1());
        // A missing "artMax" reads as 0, the same as no --art-max.
        copy.artMax = entry.value(QStringLiteral("artMax")).toInt();
        // A name that would lead out of the tree is no copy of the mirror's.
        if (!path.isEmpty() && !QDir::isAbsolutePath(path) &&
            !QDir::cleanPath(path).startsWith(QLatin1String("..")) && copy.sha256.size() == 32) {
            // The check runs on the cleaned path, so "a/../../x" (cleaned "../x") is refused. A
            // later entry with the same cleaned path replaces an earlier one.
            copies_.insert(QDir::cleanPath(path), copy);
        }
    }
}

// With root "/out", the path "/out/A/cover.jpg" gives "A/cover.jpg", the same key the constructor
// stored.
QString MirrorManifest::relative(const QString& path) const {
    return QDir(root_).relativeFilePath(QDir::cleanPath(path));
}

const MirrorManifest::Copy* MirrorManifest::find(const QString& path) const {
    const auto found = copies_.constFind(relative(path));
    // The pointer refers into copies_, so it is meant for use before the next put or drop.
    return found == copies_.constEnd() ? nullptr : &found.value();
}

void MirrorManifest::put(const QString& path, const Copy& copy) {
    copies_.insert(relative(path), copy);
    changed_ = true;
}

void MirrorManifest::drop(const QString& path) {
    // The flag becomes set only when an entry was really removed, and a flag set earlier is kept.
    changed_ = copies_.remove(relative(path)) > 0 || changed_;
}

QString MirrorManifest::save() {
    const QString path = root_ + QLatin1Char('/') + fileName();
    // The flag stays set, so the caller still sees the list as unsaved.
    if (foreign_) {
        return QStringLiteral("%1 belongs to another user; it was left as it is").arg(path);
    }
    // Sorting makes the written file depend only on the entries, not on the hash's order.
    QStringList paths = copies_.keys();
    paths.sort();
    QJsonArray covers;
    for (const QString& path : paths) {
        const Copy& copy = copies_.value(path);
        QJsonObject entry;
        entry.insert(QStringLiteral("file"), path);
        entry.insert(QStringLiteral("sha256"), QString::fromLatin1(copy.sha256.toHex()));
        entry.insert(QStringLiteral("from"), QString::fromLatin1(copy.from.toHex()));
        entry.insert(QStringLiteral("artMax"), copy.artMax);
        covers.append(entry);
    }
    QJsonObject document;
    document.insert(QStringLiteral("covers"), covers);
    try {
        // The root folder must already exist (Missing::Fail). A link or folder standing at the
        // list's path raises UnwantedTarget, caught below.
        PendingFile file(path, nullptr, HeldFolder::Missing::Fail,
                         PendingFile::Existing::RegularOrNone);
        file.append(QJsonDocument(document).toJson(QJsonDocument::Indented));
        file.complete();
        file.commit();
    } catch (const UnsafeFolder& error) {
        return Reasons::unsafeFolder(error.folder());
    } catch (const UnwantedTarget&) {
        return QStringLiteral("%1 is not a regular file").arg(path);
    } catch (const AppError& error) {
        return Reasons::cannotWriteIn(error, root_);
    }
    // The flag is cleared only after the commit, so after any failure the list still counts as
    // changed.
    changed_ = false;
    return QString();
}

// The result is the 32-byte digest that the constructor requires of each entry.
QByteArray MirrorManifest::sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

/*
 * Gives batches a way to ask whether two paths are one file. A FileKey reads its path once and
 * keeps three things: the clean absolute text, the device and inode when a file exists, and a key
 * string built from one or the other. sameFile() and BatchInputs compare identities when both
 * sides have one, and fall back to the text otherwise.
 */
#include "convert/FileKey.h"

#include <QDir>
#include <QFileInfo>

FileKey::FileKey(const QString& path)
    : path_(path),
      text_(path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {
    if (path.isEmpty()) {
        return;
    }
    identity_ = identityOf(path);
    if (identity_) {
        // Example: device 2049 and inode 131 give the key "2049:131".
        key_ = QStringLiteral("%1:%2").arg(identity_->device).arg(identity_->inode);
        return;
    }
    // A result not made yet: its folder may still be reached through a link.
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty when the folder does not exist, so the clean text is used
    // instead.
    key_ = folder.isEmpty() ? text_ : folder + QLatin1Char('/') + file.fileName();
}

bool FileKey::sameFile(const FileKey& other) const {
    if (identity_ && other.identity_) {
        return *identity_ == *other.identity_;
    }
    // An empty text never matches, so two empty keys are not the same file.
    return !text_.isEmpty() && text_ == other.text_;
}

void BatchInputs::add(const FileKey& input) {
    if (input.isEmpty()) {
        return;
    }
    if (input.identity()) {
        // QHash::insert replaces the value, so a later input of the same file is the one named.
        byIdentity_.insert(*input.identity(), input.path());
    }
    byText_.insert(input.text(), input.path());
}

QString BatchInputs::namedBy(const FileKey& output) const {
    // The identity is tried first, so an output that reaches an input through a link or hard link
    // is found. Otherwise the text decides.
    if (output.identity()) {
        if (const auto found = byIdentity_.constFind(*output.identity());
            found != byIdentity_.constEnd()) {
            return found.value();
        }
    }
    return byText_.value(output.text());
}

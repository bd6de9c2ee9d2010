/*
 * Wraps one PendingFile for an output path and turns each of its failures into words. open() makes
 * file_, fill() copies into it and commit() renames it. Any failure resets file_ and stores the
 * latest words in reason_. A later step finds file_ null and returns false, so one failure stops
 * the rest.
 */
#include "convert/PendingResult.h"

#include "convert/FileGuards.h"
#include "convert/Reasons.h"
#include "system/AppError.h"

#include <QFileInfo>

PendingResult::PendingResult(QString outputPath, WorkFolder* journal)
    : output_(std::move(outputPath)), journal_(journal) {}

PendingResult::~PendingResult() = default;

QString PendingResult::readOnlyReason(const QString& output) {
    return QStringLiteral("the older result is read-only and was kept: ") + output;
}

QString PendingResult::folderReason(const AppError& error) const {
    return Reasons::cannotWriteIn(error, QFileInfo(output_).absolutePath());
}

bool PendingResult::open() {
    try {
        file_ = std::make_unique<PendingFile>(output_, journal_);
        return true;
    } catch (const UnsafeFolder& error) {
        file_.reset();
        reason_ = Reasons::unsafeFolder(error.folder());
        return false;
    } catch (const AppError& error) {
        file_.reset();
        reason_ = folderReason(error);
        return false;
    }
}

bool PendingResult::fill(const QString& finishedFile) {
    // With no file from open(), or after an earlier failure reset it, nothing is tried and reason_
    // keeps the earlier words.
    if (!file_) {
        return false;
    }
    try {
        file_->fillFrom(finishedFile);
        return true;
    } catch (const UnsafeFolder& error) {
        file_.reset();
        reason_ = Reasons::unsafeFolder(error.folder());
        return false;
    } catch (const AppError& error) {
        file_.reset();
        // A finished file that is gone is no fault of the output folder.
        reason_ = QFileInfo::exists(finishedFile) ? folderReason(error)
                                                  : error.description() + QStringLiteral(" (") +
                                                        finishedFile + QLatin1Char(')');
        return false;
    }
}

QString PendingResult::temporaryPath() const {
    return file_ ? file_->temporaryPath() : QString();
}

bool PendingResult::commit() {
    if (!file_) {
        return false;
    }
    try {
        file_->commit(); // refuses a read-only older result
        file_.reset();
        return true;
    } catch (const UnsafeFolder& error) {
        file_.reset();
        reason_ = Reasons::unsafeFolder(error.folder());
        return false;
    } catch (const AppError& error) {
        file_.reset();
        const QString kept = FileGuards::readOnlyResult(output_);
        // When the error is permission denied and FileGuards::readOnlyResult gives words, the
        // older result stood in the way, so those words replace the folder reason.
        reason_ = error.number() == ErrNo::PermissionDenied && !kept.isEmpty()
                      ? kept
                      : folderReason(error);
        return false;
    }
}

void PendingResult::discard() {
    file_.reset();
}

#include "convert/PendingResult.h"

#include "convert/Reasons.h"
#include "system/AppError.h"
#include "system/MainModule.h"

PendingResult::PendingResult(QString outputPath, WorkFolder* journal)
    : output_(std::move(outputPath)), journal_(journal) {}

PendingResult::~PendingResult() = default;

QString PendingResult::readOnlyReason() {
    return QStringLiteral("the older result is read-only and was kept");
}

QString PendingResult::diskFullReason() {
    return QStringLiteral("the disk is full");
}

namespace {

QString reasonFor(const AppError& error, const QString& doing) {
    switch (error.number()) {
    case ErrNo::DiskFull:
        return PendingResult::diskFullReason() + QStringLiteral(" (") + doing + QStringLiteral(")");
    case ErrNo::PermissionDenied:
        return QStringLiteral("no permission (") + doing + QStringLiteral(")");
    case ErrNo::PathNotFound:
        return QStringLiteral("the output folder is gone (") + doing + QStringLiteral(")");
    default:
        return error.description() + QStringLiteral(" (") + doing + QStringLiteral(")");
    }
}

} // namespace

bool PendingResult::write(const QString& finishedFile) {
    const QString doing = QStringLiteral("writing the result in ") + Main::FolderPart(output_);
    try {
        file_ = std::make_unique<PendingFile>(output_, journal_);
        file_->fillFrom(finishedFile);
        return true;
    } catch (const UnsafeFolder& error) {
        file_.reset();
        reason_ = Reasons::unsafeFolder(error.folder());
        return false;
    } catch (const AppError& error) {
        file_.reset();
        reason_ = reasonFor(error, doing);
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
    } catch (const AppError& error) {
        file_.reset();
        reason_ = error.number() == ErrNo::PermissionDenied && isReadOnlyFile(output_)
                      ? readOnlyReason()
                      : reasonFor(error, QStringLiteral("renaming the result into place"));
        return false;
    }
}

void PendingResult::discard() {
    file_.reset();
}

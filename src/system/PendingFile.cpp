#include "system/PendingFile.h"

#include "system/AppError.h"
#include "system/FileAttributes.h"
#include "system/Interruptions.h"
#include "system/WorkFolder.h"
#include "system/WriteAll.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the temporary name within the 255 bytes a file name may have.
constexpr qsizetype LongestKeptName = 200;

QByteArray temporaryTemplate(const QString& target) {
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : target.left(slash);
    // Cut whole characters only, so the name encodes and decodes unchanged.
    QString name = target.mid(slash + 1);
    while (QFile::encodeName(name).size() > LongestKeptName) {
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    }
    return QFile::encodeName(slash == 0 ? QString() : folder) + "/." + QFile::encodeName(name) +
           ".tessarine-XXXXXX";
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

PendingFile::PendingFile(const QString& targetPath, WorkFolder* journal)
    : target_(targetPath), journal_(journal) {
    QByteArray name = temporaryTemplate(targetPath);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        throw AppError::fromErrno(errno);
    }
    temporary_ = name;
    Interruptions::addLeftover(temporaryPath());
    if (journal_) {
        note_ = journal_->notePending(temporaryPath());
    }
}

PendingFile::~PendingFile() {
    discard();
}

QString PendingFile::temporaryPath() const {
    return QFile::decodeName(temporary_);
}

void PendingFile::fillFrom(const QString& source) {
    if (fd_ < 0) {
        throw AppError(ErrNo::PathFileAccess);
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        throw AppError::fromErrno(errno);
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            ::close(in);
            throw AppError::fromErrno(err);
        }
        if (n == 0) {
            break;
        }
        if (const int err = writeAll(fd_, QByteArray::fromRawData(buffer.constData(), n))) {
            ::close(in);
            throw AppError::fromErrno(err);
        }
    }
    ::close(in);
    if (::fchmod(fd_, newFileMode()) != 0 || ::fsync(fd_) != 0) {
        throw AppError::fromErrno(errno);
    }
}

void PendingFile::takeWrittenFile() {
    if (fd_ < 0) {
        throw AppError(ErrNo::PathFileAccess);
    }
    if (::fchmod(fd_, newFileMode()) != 0 || ::fsync(fd_) != 0) {
        throw AppError::fromErrno(errno);
    }
}

void PendingFile::commit() {
    if (temporary_.isEmpty()) {
        throw AppError(ErrNo::PathFileAccess);
    }
    if (isReadOnlyFile(target_)) {
        discard();
        throw AppError(ErrNo::PermissionDenied);
    }
    const int closed = ::close(fd_);
    const int closeErr = errno;
    fd_ = -1;
    if (closed != 0) {
        discard();
        throw AppError::fromErrno(closeErr);
    }
    if (::rename(temporary_.constData(), QFile::encodeName(target_).constData()) != 0) {
        const int err = errno;
        discard();
        throw AppError::fromErrno(err);
    }
    Interruptions::removeLeftover(temporaryPath());
    temporary_.clear();
    if (journal_) {
        journal_->forgetPending(note_);
    }
}

void PendingFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (temporary_.isEmpty()) {
        return;
    }
    ::unlink(temporary_.constData());
    Interruptions::removeLeftover(temporaryPath());
    temporary_.clear();
    if (journal_) {
        journal_->forgetPending(note_);
    }
}

bool PendingFile::isTemporaryName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.tessarine-[A-Za-z0-9]{6}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(fileName).hasMatch();
}

bool isReadOnlyFile(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return (Platform::AttributesFromStat(QString(), st, false) & Platform::Attr::ReadOnly) != 0;
}

void renameOver(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw AppError::fromErrno(errno);
    }
}

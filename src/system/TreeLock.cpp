#include "system/TreeLock.h"

#include "system/HeldFolder.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What an exclusive holder writes: its process and when it started.
const QRegularExpression& holderLine() {
    static const QRegularExpression line(
        QStringLiteral("^(\\d{1,10}) (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)\\n$"));
    return line;
}

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString TreeLock::fileName() {
    return QStringLiteral(".tessarine-lock");
}

TreeLock::TreeLock(const QString& folder, Mode mode)
    : path_(folder + QLatin1Char('/') + fileName()), mode_(mode) {
    try {
        const HeldFolder held(folder);
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                          (mode == Mode::Exclusive ? O_RDWR | O_CREAT : O_RDONLY);
        fd_ = ::openat(held.fd(), QFile::encodeName(fileName()).constData(), flags, 0644);
    } catch (const UnsafeFolder& error) {
        state_ = State::UnsafeFolder;
        problem_ = error.folder();
        return;
    } catch (const AppError& error) {
        problem_ = error.description();
        return;
    }
    if (fd_ < 0) {
        const int error = errno;
        if (error == ENOENT && mode == Mode::SharedIfPresent) {
            state_ = State::NoLockFile;
        } else if (error == ELOOP || error == EISDIR) {
            state_ = State::Unfit; // a link or a folder stands at its name
        } else {
            problem_ = systemWords(error);
        }
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        state_ = State::Unfit;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    take(mode);
}

void TreeLock::take(Mode mode) {
    if (::flock(fd_, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        state_ = State::Held;
        if (mode == Mode::Exclusive) {
            const QByteArray line = QByteArray::number(qint64(::getpid())) + ' ' +
                                    QDateTime::currentDateTime()
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                        .toLatin1() +
                                    '\n';
            // Who holds it is only told to a run that is held up.
            (void)!::ftruncate(fd_, 0);
            (void)!::pwrite(fd_, line.constData(), size_t(line.size()), 0);
        }
        return;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        problem_ = systemWords(error);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    state_ = State::Busy;
    // Runs that share it say nothing; the file may still hold the words of an
    // exclusive holder long gone, so they are read only when the lock cannot
    // be shared either: then an exclusive holder holds it now.
    const bool exclusiveHolder =
        mode == Mode::SharedIfPresent || ::flock(fd_, LOCK_SH | LOCK_NB) != 0;
    if (exclusiveHolder) {
        char text[64] = {};
        const ssize_t got = ::pread(fd_, text, sizeof text - 1, 0);
        const QRegularExpressionMatch match =
            holderLine().match(QString::fromLatin1(text, got > 0 ? got : 0));
        if (match.hasMatch()) {
            holder_ =
                QStringLiteral("process %1, started %2").arg(match.captured(1), match.captured(2));
        }
    }
    ::close(fd_); // a shared lock taken just now goes with it
    fd_ = -1;
}

TreeLock::~TreeLock() {
    if (fd_ < 0) {
        return;
    }
    if (state_ == State::Held && mode_ == Mode::Exclusive) {
        (void)!::ftruncate(fd_, 0);
    }
    ::close(fd_);
}

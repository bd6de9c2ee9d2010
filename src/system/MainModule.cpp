/*
 * Path and file helpers: splitting paths on '/', finding the desktop folder through a fixed-size
 * NUL-terminated buffer, testing and deleting files with stat and unlink, writing bytes in place,
 * and collapsing doubled separators. DesktopFolder relies on SpecialFolderPath's layout and finds
 * the path by its last NUL. Each helper that passes a path to the system first refuses an empty
 * path or one holding a NUL, which would cut the encoded C string short.
 */
#include "system/MainModule.h"

#include "system/AppError.h"
#include "system/WriteAll.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Main {

namespace {

constexpr QChar Sep = QLatin1Char('/');
constexpr int SpecialFolderBufferLength = 512;
constexpr int MaxTextPosition = 32767; // positions are held in a signed 16-bit number

#ifdef Q_OS_WIN
const QString LeadingPrefix = QStringLiteral("//");
#else
const QString LeadingPrefix = QStringLiteral("/");
#endif

// Positions count from 1, so index 32766 is position 32767 and passes, while index 32767 gives
// position 32768 and throws Overflow.
void checkPosition(qsizetype zeroBasedIndex) {
    if (zeroBasedIndex + 1 > MaxTextPosition) {
        throw AppError(ErrNo::Overflow);
    }
}

bool isMalformed(const QString& path) {
    return path.isEmpty() || path.contains(QChar(0));
}

} // namespace

QString SpecialFolderPath(int folderId) {
    if (folderId != DesktopFolderId) {
        return QString();
    }
    // An account without a desktop folder gets its home folder, so the default
    // output folder is always one that exists.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    if (folder.isEmpty()) {
        return QString();
    }
    // The path is cut to 511 characters so the NUL still fits, then padded with blanks to 512. A
    // 15-character path gives 15 characters, 1 NUL and 496 blanks.
    QString buffer = folder.left(SpecialFolderBufferLength - 1);
    buffer.append(QChar(0));
    buffer.append(QString(SpecialFolderBufferLength - buffer.size(), QLatin1Char(' ')));
    return buffer;
}

QString DesktopFolder() {
    const QString buffer = SpecialFolderPath(DesktopFolderId);
    // The last NUL, not the first, marks the end. An empty buffer has none and throws.
    const qsizetype lastNul = buffer.lastIndexOf(QChar(0));
    if (lastNul < 0) {
        throw AppError(ErrNo::InvalidArgument);
    }
    return buffer.left(lastNul) + Sep;
}

bool PathExists(const QString& path) {
    if (isMalformed(path)) {
        return false;
    }
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

QString FolderPart(const QString& path) {
    const qsizetype pos = path.lastIndexOf(Sep);
    if (pos < 0) {
        return QString();
    }
    checkPosition(pos);
    // The slash is kept: "/a/b.txt" gives "/a/".
    return path.left(pos + 1);
}

QString NameWithoutExtension(const QString& name) {
    if (name.isEmpty()) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return name;
    }
    checkPosition(dot);
    // A dot at index 0 is no extension marker, so ".profile" stays whole, while "a.tar.gz" gives
    // "a.tar".
    return dot > 0 ? name.left(dot) : name;
}

QString FileNamePart(const QString& path) {
    const qsizetype pos = path.lastIndexOf(Sep);
    return pos < 0 ? path : path.mid(pos + 1);
}

bool IsFolder(const QString& path) {
    if (isMalformed(path)) {
        return false;
    }
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteFileQuietly(const QString& path) {
    // Folders are left alone, and unlink's result is not looked at.
    if (isMalformed(path) || IsFolder(path)) {
        return;
    }
    ::unlink(QFile::encodeName(path).constData());
}

void WriteBytesToFile(const QByteArray& bytes, const QString& path) {
    if (isMalformed(path)) {
        throw AppError(ErrNo::PathNotFound);
    }
    // Without O_TRUNC the bytes overwrite from offset 0. Mode 0600 applies only when the file is
    // created.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw AppError::fromErrno(errno);
    }
    // On a write failure the descriptor is still closed, and the write's error number is thrown,
    // not close's.
    if (const int err = writeAll(fd, bytes)) {
        ::close(fd);
        throw AppError::fromErrno(err);
    }
    if (::close(fd) != 0) {
        throw AppError::fromErrno(errno);
    }
}

QString NormalizeBackslashes(const QString& path) {
    const QString doubled = QString(2, Sep);
    // With no leading separator, each "//" becomes "/" in one non-overlapping pass, so "a///b"
    // becomes "a//b".
    if (path.isEmpty() || path.front() != Sep) {
        QString result = path;
        return result.replace(doubled, QString(Sep));
    }
    // Skips the whole leading run of separators and puts the platform prefix in its place, so
    // "///x" becomes "/x" on Unix.
    qsizetype p = 1;
    while (p < path.size() && path.at(p) == Sep) {
        ++p;
    }
    QString rest = path.mid(p);
    return LeadingPrefix + rest.replace(doubled, QString(Sep));
}

} // namespace Main

/*
 * Turns error numbers into their description texts, and builds AppError values either from a
 * number alone or from the errno of a failed file-system call.
 */
#include "system/AppError.h"

#include <cerrno>

QString describeError(int number) {
    switch (number) {
    case ErrNo::InvalidArgument:
        return QStringLiteral("Invalid procedure call or argument");
    case ErrNo::Overflow:
        return QStringLiteral("Overflow");
    case ErrNo::SubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case ErrNo::TypeMismatch:
        return QStringLiteral("Type mismatch");
    case ErrNo::FileNotFound:
        return QStringLiteral("File not found");
    case ErrNo::FileAlreadyOpen:
        return QStringLiteral("File already open");
    case ErrNo::DiskFull:
        return QStringLiteral("Disk full");
    case ErrNo::PermissionDenied:
        return QStringLiteral("Permission denied");
    case ErrNo::PathFileAccess:
        return QStringLiteral("Path/File access error");
    case ErrNo::PathNotFound:
        return QStringLiteral("Path not found");
    case ErrNo::BufferTooSmall:
        return QStringLiteral(
            "The FileName buffer is too small to store the selected file name(s)");
    default:
        // Any number without a case here gets this generic text.
        return QStringLiteral("Application-defined or object-defined error");
    }
}

AppError::AppError(int number, QString description)
    : number_(number), description_(std::move(description)), utf8_(description_.toUtf8()) {}

AppError::AppError(int number) : AppError(number, describeError(number)) {}

AppError AppError::fromErrno(int err) {
    switch (err) {
    // For example, writing on a read-only mount fails with EROFS and is reported as 70, Permission
    // denied.
    case EACCES:
    case EPERM:
    case EROFS:
        return AppError(ErrNo::PermissionDenied);
    case ENOENT:
    case ENOTDIR:
        return AppError(ErrNo::PathNotFound);
    case ENOSPC:
    case EDQUOT:
        return AppError(ErrNo::DiskFull);
    // Every other errno becomes 75, Path/File access error.
    default:
        return AppError(ErrNo::PathFileAccess);
    }
}

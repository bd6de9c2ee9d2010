#pragma once

#include "system/AppError.h"

#include <QString>

// A folder opened once and held open, so that files made and renamed in it
// (openat, renameat) stay in that folder whatever later happens to its path:
// nobody can swap the folder or a folder above it for a link in the meantime.
//
// The path is walked from the root one folder at a time, never following a
// link blindly: a link is followed only where no other user could have put it
// (a folder only this user and root can write to, or a link of this user, of
// root or of the folder's owner in a folder with the sticky bit). Every folder
// the walk passes through, the last one included, must be safe in that sense:
// a folder that others may write to without the sticky bit, or a sticky one of
// another user, is refused (a sticky folder of root or of this user, as /tmp,
// is safe). Nothing is made inside a folder before it was found safe.
class HeldFolder {
public:
    enum class Missing { Fail, Create };

    // Opens the folder; with Missing::Create, folders missing on the way are
    // made (the usual mode of a new folder). Throws UnsafeFolder when the
    // folder or a folder on the way can be changed by other users, AppError otherwise (Path not
    // found, Permission denied...).
    explicit HeldFolder(const QString& path, Missing missing = Missing::Fail);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    int fd() const { return fd_; }
    // The path as given.
    QString path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

// A folder on the way to a result, or the result's own folder, that other
// users can write to without the sticky bit, or that belongs to another user: they could swap what
// the program opens there for a link to any file.
class UnsafeFolder : public AppError {
public:
    explicit UnsafeFolder(QString folder)
        : AppError(ErrNo::PermissionDenied), folder_(std::move(folder)) {}
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// True when someone other than this user and root can add, remove or rename
// entries of the folder described by the mode, owner and group (the sticky bit
// aside): it belongs to another user, or others or a group with other members
// may write to it.
bool othersCanWriteFolder(unsigned mode, unsigned owner, unsigned group);

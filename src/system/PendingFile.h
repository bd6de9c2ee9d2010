#pragma once

#include "system/HeldFolder.h"

#include <QByteArray>
#include <QString>

#include <memory>

class WorkFolder;

// A new file on its way to a target path: written under a temporary name in
// the target's folder, then renamed over the target in one step, or removed.
// Whoever reads the target sees the old file or the whole new one, never a part.
//
// The temporary name is ".<target name>.tessarine-XXXXXX" (the target name cut
// short when it is long), created exclusively (O_EXCL | O_NOFOLLOW: a link or
// file planted at that name is never followed or reused), mode 0600 while
// written and the usual mode of a new file (0666 less the umask) once complete.
// Nothing is opened again by name: the target's folder is held open
// (HeldFolder), the temporary file is written only through the descriptor this
// class holds, and the rename happens inside the held folder. No other program
// is ever handed the temporary file's name.
class PendingFile {
public:
    // Creates the temporary file. When a work folder is given, the temporary
    // file is noted in it, so that a later batch removes it should this run die.
    // It is also removed by Interruptions::stopEverything(). Throws
    // UnsafeFolder when a folder on the way can be changed by other users,
    // AppError otherwise: Path not found, Permission denied, Disk full...
    //
    // With Existing::RegularOrNone, what stands under the target's name is
    // judged first (a link is not followed): anything but a regular file throws
    // UnwantedTarget before the temporary file is made.
    enum class Existing { Any, RegularOrNone };
    explicit PendingFile(const QString& targetPath, WorkFolder* journal = nullptr,
                         HeldFolder::Missing missing = HeldFolder::Missing::Fail,
                         Existing existing = Existing::Any);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    QString targetPath() const { return target_; }
    QString temporaryPath() const;

    // The temporary file's descriptor, open for reading and writing (an
    // encoder that writes into it may read its own result back); -1 once the
    // file is gone. It stays this object's: the caller never closes it.
    int descriptor() const { return fd_; }

    // Copies the whole file at `source` into the temporary file and flushes it
    // to the disk. Throws AppError (Disk full when the disk is full).
    void fillFrom(const QString& source);

    // Adds the bytes at the end of the temporary file. Throws AppError.
    void append(const QByteArray& bytes);

    // Gives the complete temporary file the usual mode of a new file and
    // flushes it to the disk (fillFrom() does this itself). Throws AppError.
    void complete();

    // What stands under the target's name in the held folder now; a link is
    // not followed.
    enum class Target { None, RegularFile, Link, Other };
    Target target() const;

    // Renames the temporary file over the target. Throws AppError with
    // ErrNo::PermissionDenied, leaving the target and removing nothing else,
    // when the target is a read-only file (it is kept, as a read-only file
    // cannot be deleted in the described platform); on any failure the
    // temporary file is removed. The rename happens inside the held folder
    // with the file still open; should the target's name then hold anything
    // but this file (someone raced the rename), throws UnsafeFolder.
    void commit();

    // Removes the temporary file. Safe to call twice and after commit().
    void discard();

    // True for a name this class gives its temporary files.
    static bool isTemporaryName(const QString& fileName);

private:
    QString target_;
    std::unique_ptr<HeldFolder> folder_;
    QByteArray name_;      // the target's name in the held folder
    QByteArray temporary_; // the temporary file's name there; empty once gone
    int fd_ = -1;
    WorkFolder* journal_ = nullptr;
    QString note_;
};

// What stood under a target's name when PendingFile was asked to take only a
// regular file or nothing there.
class UnwantedTarget : public AppError {
public:
    explicit UnwantedTarget(PendingFile::Target found)
        : AppError(ErrNo::PathFileAccess), found_(found) {}
    PendingFile::Target found() const { return found_; }

private:
    PendingFile::Target found_;
};

// True when the path names an existing file (a link is followed) whose mode
// bits, as they apply to this user, do not allow writing: read-only in the
// sense of the file attributes, also for root.
bool isReadOnlyFile(const QString& path);

// True when the path names an existing file (a link is followed) that is not a
// folder and belongs to another user than the one running the program.
bool isOtherUsersFile(const QString& path);

// Renames `from` over `to` in one step (both in one file system). Throws AppError.
void renameOver(const QString& from, const QString& to);

#pragma once

#include <QByteArray>
#include <QString>

class WorkFolder;

// A new file on its way to a target path: written under a temporary name in
// the target's folder, then renamed over the target in one step, or removed.
// Whoever reads the target sees the old file or the whole new one, never a part.
//
// The temporary name is ".<target name>.tessarine-XXXXXX" (the target name cut
// short when it is long), created exclusively (O_EXCL: a link or file planted at
// that name is never followed or reused), mode 0600 while written and the usual
// mode of a new file (0666 less the umask) once complete.
class PendingFile {
public:
    // Creates the temporary file. When a work folder is given, the temporary
    // file is noted in it, so that a later batch removes it should this run die.
    // It is also removed by Interruptions::stopEverything(). Throws AppError:
    // Path not found, Permission denied, Disk full...
    explicit PendingFile(const QString& targetPath, WorkFolder* journal = nullptr);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    QString targetPath() const { return target_; }
    QString temporaryPath() const;

    // Copies the whole file at `source` into the temporary file and flushes it
    // to the disk. Throws AppError (Disk full when the disk is full).
    void fillFrom(const QString& source);

    // For a temporary file that a tool wrote itself through temporaryPath():
    // gives it the usual mode of a new file and flushes it to the disk. Throws
    // AppError (Disk full when the disk is full).
    void takeWrittenFile();

    // Renames the temporary file over the target. Throws AppError with
    // ErrNo::PermissionDenied, leaving the target and removing nothing else,
    // when the target is a read-only file (it is kept, as a read-only file
    // cannot be deleted in the described platform); on any failure the
    // temporary file is removed.
    void commit();

    // Removes the temporary file. Safe to call twice and after commit().
    void discard();

    // True for a name this class gives its temporary files.
    static bool isTemporaryName(const QString& fileName);

private:
    QString target_;
    QByteArray temporary_; // native bytes; empty once committed or discarded
    int fd_ = -1;
    WorkFolder* journal_ = nullptr;
    QString note_;
};

// True when the path names an existing file (a link is followed) whose mode
// bits, as they apply to this user, do not allow writing: read-only in the
// sense of the file attributes, also for root.
bool isReadOnlyFile(const QString& path);

// Renames `from` over `to` in one step (both in one file system). Throws AppError.
void renameOver(const QString& from, const QString& to);

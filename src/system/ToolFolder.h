#pragma once

#include "system/AppError.h"

#include <QString>

// The place where a batch makes its private work folder (WorkFolder), which
// holds the two tool files and the intermediate files while the batch runs.
namespace ToolFolder {

// A place that cannot serve as the tool folder: the folder judged (TEMP as
// set, or the private folder), and the cause: `shared` when other users could
// rename or replace what is written there (error 70), otherwise the error met
// while making or examining it (its number and description); `notAFolder`
// when TEMP names something that is no folder (a file).
class UnusablePlace : public AppError {
public:
    UnusablePlace(QString folder, const AppError& cause, bool shared, bool notAFolder = false)
        : AppError(cause.number(), cause.description()), folder_(std::move(folder)),
          shared_(shared), notAFolder_(notAFolder) {}
    const QString& folder() const { return folder_; }
    bool shared() const { return shared_; }
    bool notAFolder() const { return notAFolder_; }

private:
    QString folder_;
    bool shared_;
    bool notAFolder_;
};

// The value of "TEMP", read anew on every call, with every link on the way
// resolved. When it is unset or empty: the private per-user folder (created
// when missing); when that name is taken by someone else (a link, a file, a
// folder of another user), a fresh private folder made beside it instead
// ("tessarine-<uid>-XXXXXX", mode 0700, ours). Throws AppError 70 (Permission
// denied) when the place cannot be trusted: another user could rename or
// replace what the batch makes there (a folder on the way is writable by others
// without the sticky bit, or belongs to another user). Throws 76 when TEMP
// names nothing, and 76 with notAFolder() when it names a file.
QString path();

// Where the private per-user folder usually lives: "tessarine-<uid>" under the
// system temporary folder.
QString privateFolderPath();

// The folder's path with every link resolved. Throws AppError when it does not exist.
QString canonicalPath(const QString& folder);

// True when no other user (root aside) can rename, remove or replace the
// entries of the folder or of any folder above it. Throws AppError when the
// folder cannot be examined.
bool isSafePlace(const QString& folder);

// False when programs cannot be run from the folder: its file system is
// mounted noexec. True when that cannot be told.
bool programsCanRun(const QString& folder);

} // namespace ToolFolder

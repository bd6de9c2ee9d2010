#pragma once

#include <QByteArray>
#include <QString>

// Files that only this user may change: the tool programs a batch runs.
namespace PrivateFiles {

// True when the path (not followed when it is a link) is a regular file owned by
// this user, not writable by group or others, runnable by the user, and exactly
// `size` bytes long.
bool isOwnPrivateProgram(const QString& path, qint64 size);

// Writes the bytes to a fresh file beside the target (mode 0700) and renames it
// over the target, so the target never names a half-written or foreign file.
// Throws AppError with the error number of the call that failed.
void writeProgramAndRenameOver(const QString& target, const QByteArray& bytes);

} // namespace PrivateFiles

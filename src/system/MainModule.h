#pragma once

#include <QByteArray>
#include <QString>

// The `Main` module: free-standing path and file operations that every part of
// the program uses. Paths use '/' as separator. All text searches are exact
// (case-sensitive). None of them changes its input.
namespace Main {

// Shell special-folder number of the desktop.
constexpr int DesktopFolderId = 0;

// The whole 512-character buffer that the shell fills: the folder path, one NUL,
// then blanks. Empty when the folder is unknown. For the desktop that is the
// desktop folder when it exists, otherwise the home folder.
QString SpecialFolderPath(int folderId);

// The desktop folder (or the home folder, see above) with a trailing '/'. Throws AppError 5 when
// the look-up gave no NUL-terminated path.
QString DesktopFolder();

// True when the path's modification time can be read. Never throws.
bool PathExists(const QString& path);

// Text up to and including the last '/'; empty when there is none.
// Throws AppError 6 when that '/' stands beyond position 32767.
QString FolderPart(const QString& path);

// Name without its last extension; a name whose only dot is its first
// character comes back unchanged. Throws AppError 6 like FolderPart.
QString NameWithoutExtension(const QString& name);

// Text after the last '/'; the whole text when there is none.
QString FileNamePart(const QString& path);

// True when the path names a folder. Never throws.
bool IsFolder(const QString& path);

// Deletes a file; every failure is ignored.
void DeleteFileQuietly(const QString& path);

// Writes the bytes from the start of the file, creating it when missing. An
// existing longer file keeps its old tail. Throws AppError on failure.
void WriteBytesToFile(const QByteArray& bytes, const QString& path);

// Collapses each doubled separator in one left-to-right pass. A leading run of
// separators becomes exactly one on Unix (two, a network prefix, on Windows).
QString NormalizeBackslashes(const QString& path);

} // namespace Main

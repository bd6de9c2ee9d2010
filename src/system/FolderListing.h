#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The subfolders of one folder, as the folder walk needs them: each name with
// its attribute value, in the order a Windows directory lists them.
namespace Platform {

struct SubFolder {
    QString name;   // the name only, decoded from the file system
    int attributes; // see FileAttributes.h; links to folders carry Alias | Directory
};

// The folders and links to folders directly inside `folder` (a trailing '/' is
// fine), without "." and "..", sorted by SortLikeDirectoryListing. Throws
// AppError 70 when the folder may not be read, 76 when it is missing or not a
// folder, 75 for any other failure.
QList<SubFolder> ListSubFolders(const QString& folder);

// Names sorted case-insensitively, as an NTFS directory lists them; names that
// differ only in case keep a fixed order so every run lists alike.
void SortLikeDirectoryListing(QStringList& names);
bool ListsBefore(const QString& a, const QString& b);

} // namespace Platform

#pragma once

#include <QString>

// Removing what the program made, without ever following a link out of it.
namespace FileTree {

// Removes a file, a link (not its target) or a folder with everything in it.
// Links inside are removed as links. Failures are ignored; true when nothing is
// left at the path.
bool removeTree(const QString& path);

// Makes the folder `path` (absolute) and each missing folder above it, as
// `mkdir -p` does. Returns an empty text when the folder exists afterwards;
// otherwise why it cannot be made, in words naming the folder at fault
// ("no permission to make a folder in /srv", "/srv/x is not a folder").
QString makeFolders(const QString& path);

} // namespace FileTree

#pragma once

#include <QString>

// Removing what the program made, without ever following a link out of it.
namespace FileTree {

// Removes a file, a link (not its target) or a folder with everything in it.
// Links inside are removed as links. Failures are ignored; true when nothing is
// left at the path.
bool removeTree(const QString& path);

} // namespace FileTree

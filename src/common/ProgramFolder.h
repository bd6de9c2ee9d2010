#pragma once

#include <QString>

// The folder that holds the running program (no trailing '/' except at the
// root). Files that travel with the program live beside it: "HAND-M.CUR",
// "drag.ico", "x/o.cjs" and the "Samples" folder.
namespace ProgramFolder {

QString path();

// Tests point the program folder at a fixture folder. Empty returns to the real one.
void overridePath(const QString& folder);

} // namespace ProgramFolder

#pragma once

#include <QString>

// The folder that holds the two tool files and the bitrate step's intermediate
// file while a batch runs.
namespace ToolFolder {

// The value of "TEMP", read anew on every call. When it is unset or empty: the
// private per-user folder (created when missing). Throws AppError 70 when that
// private folder cannot be trusted (a link, someone else's, not a folder).
QString path();

// Where the private per-user folder lives: "tessarine-<uid>" under the system
// temporary folder.
QString privateFolderPath();

} // namespace ToolFolder

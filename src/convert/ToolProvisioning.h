#pragma once

#include <QByteArray>
#include <QString>

// The two tool programs, kept as resources 102 and 103 of type "CUSTOM" and
// written into a batch's private work folder (system/WorkFolder.h) for the
// length of that batch; removing the work folder removes them.
namespace Tools {

enum class Tool { Ffmpeg, Lame };

// ":/CUSTOM/102" (ffmpeg) or ":/CUSTOM/103" (LAME).
QString resourcePath(Tool tool);

// "ffmpeg" or "lame": the tool's file name in the work folder.
QString fileName(Tool tool);

// The tool file's path in the work folder.
QString toolPath(const QString& workFolder, Tool tool);

// The resource's bytes. Throws AppError 53 when the resource is missing.
QByteArray LoadResource(Tool tool);

// True when the file can be run as the tool: a regular file (not a link) owned by
// this user, not writable by group or others, runnable, and byte for byte the resource.
bool isTrustworthy(const QString& path, const QByteArray& resource);

// Makes the tool file in the work folder trustworthy: keeps one that already
// is, otherwise writes the resource under a temporary name beside it and
// renames that over the path. Returns the tool path; throws AppError when it
// cannot be made right (Path not found when there is no work folder).
QString Provide(const QString& workFolder, Tool tool, const QByteArray& resource);

// Like Provide, but answers the empty text instead of failing.
QString ProvideQuietly(const QString& workFolder, Tool tool, const QByteArray& resource);

} // namespace Tools

#pragma once

#include "convert/ToolProcess.h"

#include <QString>
#include <QStringList>

// Whether a tool can start at all, tried once before a batch's first file with
// an argument that makes it only print its version: a program whose shared
// libraries are missing fails here for every file alike, and says why once.
namespace ToolCheck {

// The version arguments of each tool.
QStringList ffmpegVersionArguments();
QStringList lameVersionArguments();

// Empty when the program starts and ends with 0; otherwise why not, in words
// ("ffmpeg could not start: the shared library libmp3lame.so.0 is missing").
QString whyCannotStart(const QString& toolName, const QString& program,
                       const QStringList& arguments, int cycleMs = Runner::DefaultCycleMs);

} // namespace ToolCheck

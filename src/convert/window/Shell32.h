#pragma once

#include "convert/ToolProcess.h"

#include <QString>
#include <QStringList>

class Progress;

// `Shell32`: the runner of the bitrate step's LAME run.
namespace Shell32 {

// Runs the tool and waits for its end, serving window events. Each cycle first
// sets the bar's text to "Please wait.. " and the cycle number (1 in the first
// cycle, even for a tool that ends at once); at the end the text is
// "Progress Bar". Returns the exit code, or a negative number at once, with the
// text untouched, when the tool cannot be started. When `errors` is given it
// receives the last lines of the tool's error output.
int RunAndWait(const QString& program, const QStringList& arguments, Progress* bar,
               int cycleMs = Runner::DefaultCycleMs, ToolOutput* errors = nullptr);

} // namespace Shell32

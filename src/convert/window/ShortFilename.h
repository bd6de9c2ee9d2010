#pragma once

#include "convert/ToolProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class Progress;

// `ShortFilename`: the runner of the batch's ffmpeg step.
namespace ShortFilename {

// The waiting text starts in this cycle...
constexpr int TextThreshold = 50;
// ...and the bar may move every this many cycles after it.
constexpr int CreepPeriod = 150;

// Runs the tool and waits for its end, serving window events. From cycle 50 on
// the target's text is the base text, ", " (when the base text is not empty),
// "Please wait.. " and (cycle - 50); every 150 cycles after that the bar creeps
// towards the next file's mark. At the end the text is the base text, or
// "Progress Bar" when it is empty. Returns the exit code, or a negative number
// at once, with the text untouched, when the tool cannot be started. When
// `errors` is given it receives the last lines of the tool's error output, and
// `output` its standard output (as Runner::ToolProcess keeps it).
int RunAndWaitWithProgress(const QString& program, const QStringList& arguments, Progress* target,
                           const QString& baseText, int startValue, int count,
                           int cycleMs = Runner::DefaultCycleMs, ToolOutput* errors = nullptr,
                           QByteArray* output = nullptr);

// The value the bar is asked for after `waited` cycles past the threshold (a
// multiple of 150): the start value plus one step per period, held at one step
// short of the next file's mark; halves round to even. None for a count below 1,
// which leaves the bar alone.
std::optional<double> creepValue(int startValue, int count, int waited);

} // namespace ShortFilename

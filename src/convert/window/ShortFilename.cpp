/*
 * Runs one tool while keeping the bar moving. From TextThreshold cycles on, each cycle adds a
 * waiting count to the caller's bar text. Every CreepPeriod cycles of that wait, the value creeps
 * toward, but never past, just short of the end of this file's share of the bar. Kept error and
 * standard output are copied out once the tool ends, and the bar text goes back to the base text.
 */
#include "convert/window/ShortFilename.h"

#include "convert/window/Progress.h"

#include <cmath>

namespace ShortFilename {

namespace {

QString waitingText(const QString& baseText, int waited) {
    const QString separator = baseText.isEmpty() ? QString() : QStringLiteral(", ");
    return baseText + separator + Runner::pleaseWait(waited);
}

// Takes a value to the nearest whole number, halves to the even one.
double nearest(double value) {
    return std::nearbyint(value);
}

} // namespace

// A count below 1 gives no value, which also avoids dividing by zero. With count 4 the share is 25
// and the step is nearest(2.5) = 2. From startValue 25 the cap is 48, and after waited = 3 ×
// CreepPeriod the value is 31.
std::optional<double> creepValue(int startValue, int count, int waited) {
    if (count < 1) {
        return std::nullopt;
    }
    const double share = 100.0 / count;
    const double step = nearest(share / 10.0);
    const double cap = nearest(share + startValue - step);
    const double value = startValue + (static_cast<double>(waited) / CreepPeriod) * step;
    return value >= cap ? cap : value;
}

int RunAndWaitWithProgress(const QString& program, const QStringList& arguments, Progress* target,
                           const QString& baseText, int startValue, int count, int cycleMs,
                           ToolOutput* errors, QByteArray* output) {
    Runner::ToolProcess tool;
    if (errors) {
        tool.keepErrorOutput();
    }
    if (output) {
        tool.keepStandardOutput();
    }
    if (!tool.start(program, arguments)) {
        return tool.startFailure();
    }
    // This goes in the after-cycle slot, and window events are pumped every cycle, even before the
    // threshold is reached.
    const Runner::CycleHook afterCycle = [&](int cycle) {
        if (!target) {
            return;
        }
        if (cycle >= TextThreshold) {
            const int waited = cycle - TextThreshold;
            target->setBarText(waitingText(baseText, waited));
            if (waited % CreepPeriod == 0) {
                if (const auto value = creepValue(startValue, count, waited)) {
                    target->setBarValue(*value);
                }
            }
        }
        Runner::pumpEvents();
    };
    const int result = Runner::waitForTool(tool, cycleMs, nullptr, afterCycle);
    if (errors) {
        *errors = tool.errorOutput();
    }
    if (output) {
        *output = tool.standardOutput();
    }
    if (Runner::applicationIsQuitting()) {
        return result; // the program ends; the tool is stopped on the way out
    }
    if (target) {
        // An empty base text falls back to the idle "Progress Bar", so the bar is not left blank.
        target->setBarText(baseText.isEmpty() ? QStringLiteral("Progress Bar") : baseText);
    }
    return result;
}

} // namespace ShortFilename

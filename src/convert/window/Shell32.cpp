/*
 * Starts one tool and waits on it through Runner::waitForTool with a hook that rewrites the bar
 * text each cycle. It then copies out the kept error lines and sets the bar back to its idle text.
 */
#include "convert/window/Shell32.h"

#include "convert/window/Progress.h"

namespace Shell32 {

int RunAndWait(const QString& program, const QStringList& arguments, Progress* bar, int cycleMs,
               ToolOutput* errors) {
    Runner::ToolProcess tool;
    if (errors) {
        tool.keepErrorOutput();
    }
    if (!tool.start(program, arguments)) {
        return tool.startFailure();
    }
    // This goes in the first of waitForTool's two hook slots. Without a bar the cycles still run,
    // but nothing is shown.
    const Runner::CycleHook showCycle = [bar](int cycle) {
        if (bar) {
            bar->setBarText(Runner::pleaseWait(cycle));
        }
    };
    const int result = Runner::waitForTool(tool, cycleMs, showCycle, nullptr);
    if (errors) {
        *errors = tool.errorOutput();
    }
    // On quitting, the idle text is not set, but the result is still returned.
    if (Runner::applicationIsQuitting()) {
        return result; // the program ends; the tool is stopped on the way out
    }
    if (bar) {
        bar->setBarText(QStringLiteral("Progress Bar"));
    }
    return result;
}

} // namespace Shell32

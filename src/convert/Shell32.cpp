/*
 * Runs one tool to its end while the progress bar shows a waiting counter. The result is the
 * tool's exit code, its start failure code, or StillActive once the application starts quitting.
 */
#include "convert/Shell32.h"

#include "convert/Progress.h"

namespace Shell32 {

int RunAndWait(const QString& program, const QStringList& arguments, Progress* bar, int cycleMs) {
    Runner::ToolProcess tool;
    if (!tool.start(program, arguments)) {
        return tool.startFailure();
    }
    int counter = 0;
    bool running = true;
    while (running) {
        ++counter;
        if (bar) {
            bar->setBarText(Runner::pleaseWait(counter));
        }
        // Sampled before the cycle's wait, so one more whole cycle runs after the tool ends.
        running = tool.running();
        Runner::pumpEvents();
        tool.waitOneCycle(cycleMs);
        if (Runner::applicationIsQuitting()) {
            return Runner::StillActive; // the program ends; the tool runs on alone
        }
    }
    if (bar) {
        bar->setBarText(QStringLiteral("Progress Bar"));
    }
    return tool.exitCode();
}

} // namespace Shell32

/*
 * Tries a tool once with its version arguments. A failed start or a nonzero exit becomes one
 * sentence: a known reason read from the error output when there is one, otherwise the exit code
 * and the last error line.
 */
#include "convert/ToolCheck.h"

#include "convert/Reasons.h"

namespace ToolCheck {

QStringList ffmpegVersionArguments() {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-version")};
}

QStringList lameVersionArguments() {
    return {QStringLiteral("--version")};
}

QString whyCannotStart(const QString& toolName, const QString& program,
                       const QStringList& arguments, int cycleMs) {
    Runner::ToolProcess tool;
    tool.keepErrorOutput();
    int exitCode = 0;
    if (tool.start(program, arguments)) {
        exitCode = Runner::waitForTool(tool, cycleMs, nullptr, nullptr);
        // While the application is quitting the answer is empty, so no reason is reported.
        if (exitCode == 0 || Runner::applicationIsQuitting()) {
            return QString();
        }
    }
    // Also reached when the start failed; exitCode then stays 0.
    const QStringList lines = tool.errorOutput().lines();
    QString known = Reasons::toolCannotStart(toolName, lines, tool.startError());
    if (!known.isEmpty()) {
        return known;
    }
    const QString last = Reasons::lastErrorLine(lines);
    return toolName + QStringLiteral(" could not start (exit code %1%2)")
                          .arg(exitCode)
                          .arg(last.isEmpty() ? QString() : QStringLiteral(": ") + last);
}

} // namespace ToolCheck

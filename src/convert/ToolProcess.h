#pragma once

#include "convert/ToolOutput.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What the two runners share: one tool run as a child process, and the wait of
// one cycle during which the window's events are served.
namespace Runner {

// The program waits 100 ms per cycle; tests pass a shorter cycle.
constexpr int DefaultCycleMs = 100;

// A start failure's result: this base plus the failure's error number, a negative value.
constexpr int StartFailureBase = -2147221504;

// The result of a tool that was killed by a signal instead of ending by itself.
constexpr int CrashedExitCode = 255;

// The result of a wait given up because the program is ending: the tool was
// still running and is stopped.
constexpr int StillActive = 259;

// "Please wait.. " + the counter: the waiting text of both runners.
QString pleaseWait(int counter);

// Pumps pending window events.
void pumpEvents();

// Serves window events for one cycle instead of sleeping, so the window stays
// responsive and the child's end is noticed by the next cycle.
void waitOneCycle(int cycleMs);

// How the program ends. Closing the main window stops every running tool,
// removes the work folders and temporary results, and ends the process at once
// (`Form1`'s unload action, Interruptions::endProgram), even in the middle of a
// batch's wait, so no code of the batch runs after it; SIGINT, SIGTERM and
// SIGHUP do the same (Interruptions::installSignalHandlers). Where that action
// is replaced (tests) or the application is told to quit some other way, event
// loops refuse to run from then on: the first wait that notices sets a flag
// that stays set, and every wait, runner and batch loop checks it and returns
// at once; the tool is stopped and the batch's files removed on the way out.
bool applicationIsQuitting();

// A tool started with a program path and an argument list, no shell: the one
// way this program starts a tool (the window's runners and checks, the jobs of
// --convert and their format probes). Its input is the null device (a tool
// never waits on a console question); its standard output is discarded (a
// chatty tool never blocks on a full pipe) unless kept; its error output is
// discarded or kept within bounds (ToolOutput). It runs in a process group of
// its own and dies with the program (Interruptions), and the program knows it
// runs until it has ended.
class ToolProcess;

// What a runner does in one cycle of its wait, given the cycle's number (1, 2, ...).
using CycleHook = std::function<void(int cycle)>;

// The wait both runners share. Each cycle: `atStart`, note whether the tool still
// runs, serve window events for one cycle (ending early when the tool ends), then
// `atEnd`. The wait ends after the first cycle that began with the tool already
// ended, so even a tool that ends at once sees one whole cycle. Returns the exit
// code, or StillActive when the program began to end (the tool is then stopped).
int waitForTool(ToolProcess& tool, int cycleMs, const CycleHook& atStart, const CycleHook& atEnd);

class ToolProcess {
public:
    // At most this much of the standard output is kept (keepStandardOutput).
    static constexpr qint64 MaxOutputBytes = 1 << 20;

    ToolProcess();
    // A tool still running is stopped (its whole process group) and waited for;
    // the end handler is not called then. Not to be destroyed from its own end
    // handler: a handler that ends the tool's owner posts that to the event loop.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Keeps the last lines of the tool's error output (bounded: see ToolOutput)
    // instead of discarding them. Call before start.
    void keepErrorOutput() { keepErrors_ = true; }
    const ToolOutput& errorOutput() const { return errors_; }

    // Keeps what the tool writes on its standard output, up to MaxOutputBytes
    // (the rest is read and dropped). Call before start.
    void keepStandardOutput() { keepOutput_ = true; }
    const QByteArray& standardOutput() const { return output_; }

    // Called once, from the event loop, when the tool has ended and all its
    // output is read: for callers that do not wait in a loop of their own but
    // go on serving other events. Not called for a start that failed. Call
    // before start.
    void whenEnded(std::function<void()> handler) { ended_ = std::move(handler); }

    // False when the program could not be started. Returns once the program
    // runs (or failed to); it does not wait for its end.
    bool start(const QString& program, const QStringList& arguments);

    // Why the start failed, in the system's words ("execve: Permission denied").
    QString startError() const { return startError_; }

    // The result for a start that failed: StartFailureBase + error number.
    int startFailure() const { return startFailure_; }

    bool running() const { return process_->state() != QProcess::NotRunning; }

    // Stops the tool and everything it started (its process group) and waits
    // for its end. Nothing happens when it is not running.
    void stop();

    // Kills the tool's process group without reaping it: its end is then
    // noticed by the event loop and reported like any other (whenEnded).
    void kill();

    // The exit code of a tool that has ended (CrashedExitCode when a signal ended it).
    int exitCode() const;
    // Whether the tool ended by itself, not by a signal.
    bool endedByItself() const { return process_->exitStatus() == QProcess::NormalExit; }

    // One cycle of the runner's wait: like Runner::waitOneCycle, but the cycle
    // ends as soon as the tool ends (and lasts no longer than serving the
    // pending events when it has already ended), so the runner's next cycle
    // sees the end at once instead of up to two cycles later.
    void waitOneCycle(int cycleMs);

private:
    void ended();

    QProcess* process_;
    qint64 pid_ = 0;
    int startFailure_ = 0;
    bool keepErrors_ = false;
    bool keepOutput_ = false;
    ToolOutput errors_;
    QByteArray output_;
    QString startError_;
    std::function<void()> ended_;
};

} // namespace Runner

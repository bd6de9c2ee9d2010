#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What the two runners share: one tool run as a child process, and the wait of
// one cycle during which the window's events are served.
namespace Runner {

// The program waits 100 ms per cycle; tests pass a shorter cycle.
constexpr int DefaultCycleMs = 100;

// A start failure's result: this base plus the failure's error number, a negative value.
constexpr int StartFailureBase = -2147221504;

// The result of a tool that was killed by a signal instead of ending by itself.
constexpr int CrashedExitCode = 255;

// The result of a wait given up because the program is ending: the tool is
// still running and is left to finish by itself.
constexpr int StillActive = 259;

// "Please wait.. " + the counter: the waiting text of both runners.
QString pleaseWait(int counter);

// Pumps pending window events.
void pumpEvents();

// Serves window events for one cycle instead of sleeping, so the window stays
// responsive and the child's end is noticed by the next cycle.
void waitOneCycle(int cycleMs);

// True once the application was told to quit (its window closed) while a tool
// ran: event loops no longer run, so every wait and the batch end at once.
bool applicationIsQuitting();

// A tool started with a program path and an argument list, no shell. Its input
// is the null device (a tool never waits on a console question) and its output
// is discarded (a chatty tool never blocks on a full pipe).
class ToolProcess {
public:
    ToolProcess();
    // A tool still running when the program ends is left to finish by itself.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // False when the program could not be started.
    bool start(const QString& program, const QStringList& arguments);

    // The result for a start that failed: StartFailureBase + error number.
    int startFailure() const { return startFailure_; }

    bool running() const { return process_->state() != QProcess::NotRunning; }

    // The exit code of a tool that has ended.
    int exitCode() const;

    // One cycle of the runner's wait: like Runner::waitOneCycle, but the cycle
    // ends as soon as the tool ends (and lasts no longer than serving the
    // pending events when it has already ended), so the runner's next cycle
    // sees the end at once instead of up to two cycles later.
    void waitOneCycle(int cycleMs);

private:
    QProcess* process_;
    int startFailure_ = 0;
};

} // namespace Runner

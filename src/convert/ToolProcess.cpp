/*
 * Runs each tool as a child QProcess and waits for it in cycles that serve window events instead
 * of sleeping. The quitting flag is shared by every wait: serveCycle sets it once an event loop
 * refuses to run, and from then on every wait returns at once. ToolProcess reports the child to
 * Interruptions when it starts and again when it ends or is stopped. It reads kept output as it
 * arrives and once more at the end, then calls the end handler. waitForTool calls the cycle hooks
 * and checks running() before each cycle.
 */
#include "convert/ToolProcess.h"

#include "system/AppError.h"
#include "system/Interruptions.h"
#include "system/MainModule.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace Runner {

namespace {
// Set only by serveCycle and never cleared.
bool quitting = false;
} // namespace

QString pleaseWait(int counter) {
    return QStringLiteral("Please wait.. ") + QString::number(counter);
}

void pumpEvents() {
    QCoreApplication::processEvents();
}

namespace {

// Serves window events until the cycle is over or `tool` (when given) ends.
void serveCycle(int cycleMs, QProcess* tool) {
    if (quitting) {
        return;
    }
    QEventLoop cycle;
    // A tool that has already ended gets a zero timer, so the cycle only serves the pending
    // events.
    const bool ended = tool != nullptr && tool->state() == QProcess::NotRunning;
    QTimer::singleShot(ended ? 0 : cycleMs, &cycle, &QEventLoop::quit);
    if (tool != nullptr && !ended) {
        // The end is noticed, and this signal sent, only inside the loop below.
        QObject::connect(tool, &QProcess::finished, &cycle, &QEventLoop::quit);
    }
    // An event loop refuses to run (-1) once the application has been told to quit.
    if (cycle.exec() < 0) {
        quitting = true;
    }
}

} // namespace

void waitOneCycle(int cycleMs) {
    serveCycle(cycleMs, nullptr);
}

bool applicationIsQuitting() {
    return quitting;
}

int waitForTool(ToolProcess& tool, int cycleMs, const CycleHook& atStart, const CycleHook& atEnd) {
    bool running = true;
    for (int cycle = 1; running; ++cycle) {
        if (atStart) {
            atStart(cycle);
        }
        running = tool.running();
        pumpEvents();
        tool.waitOneCycle(cycleMs);
        if (applicationIsQuitting()) {
            return StillActive;
        }
        if (atEnd) {
            atEnd(cycle);
        }
    }
    return tool.exitCode();
}

ToolProcess::ToolProcess() : process_(new QProcess) {
    QObject::connect(process_, &QProcess::finished, [this] { ended(); });
}

ToolProcess::~ToolProcess() {
    // Cleared first, so the finished signal that stop's waitForFinished may deliver does not call
    // the owner's handler during destruction.
    ended_ = nullptr;
    stop();
    process_->disconnect();
    delete process_;
}

void ToolProcess::ended() {
    if (keepErrors_) {
        errors_.append(process_->readAllStandardError());
        errors_.finish();
    }
    if (keepOutput_) {
        // left() caps what is kept: with MaxOutputBytes already kept, the length is zero and the
        // rest is read and dropped.
        output_.append(process_->readAllStandardOutput().left(MaxOutputBytes - output_.size()));
    }
    Interruptions::toolEnded(pid_);
    pid_ = 0;
    if (ended_) {
        ended_();
    }
}

void ToolProcess::stop() {
    if (pid_ > 0 && running()) {
        Interruptions::stopTool(pid_);
        process_->waitForFinished(-1); // reaps it; the group is already dead
    }
    // Runs even when nothing was started, so pid_ always ends at 0 and a later kill does nothing.
    Interruptions::toolEnded(pid_);
    pid_ = 0;
}

void ToolProcess::kill() {
    if (pid_ > 0 && running()) {
        Interruptions::stopTool(pid_);
    }
}

bool ToolProcess::start(const QString& program, const QStringList& arguments) {
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setChildProcessModifier(Interruptions::toolChildSetup());
    // What is kept is read as it comes, so a chatty tool never blocks on a full pipe.
    if (keepErrors_) {
        QObject::connect(process_, &QProcess::readyReadStandardError,
                         [this] { errors_.append(process_->readAllStandardError()); });
    } else {
        process_->setStandardErrorFile(QProcess::nullDevice());
    }
    if (keepOutput_) {
        QObject::connect(process_, &QProcess::readyReadStandardOutput, [this] {
            output_.append(process_->readAllStandardOutput().left(MaxOutputBytes - output_.size()));
        });
    } else {
        process_->setStandardOutputFile(QProcess::nullDevice());
    }
    // The pipes are opened for reading only when some output is kept; otherwise both go to the
    // null device and no channel is opened.
    process_->start(keepErrors_ || keepOutput_ ? QIODevice::ReadOnly : QIODevice::NotOpen);
    if (process_->waitForStarted(-1)) {
        pid_ = process_->processId();
        Interruptions::toolStarted(pid_);
        return true;
    }
    startError_ = process_->errorString();
    // The error number tells a program path that exists but cannot be run apart from one that does
    // not exist.
    const int number = Main::PathExists(program) ? ErrNo::PathFileAccess : ErrNo::FileNotFound;
    startFailure_ = StartFailureBase + number;
    return false;
}

void ToolProcess::waitOneCycle(int cycleMs) {
    serveCycle(cycleMs, process_);
}

int ToolProcess::exitCode() const {
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : CrashedExitCode;
}

} // namespace Runner

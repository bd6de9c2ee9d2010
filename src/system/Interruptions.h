#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What the program must undo when it is stopped in the middle of its work:
// the tools it runs and the files and folders it made for them.
//
// Every tool runs in a process group of its own, so stopping a tool stops
// everything it started. A tool's process is also told by the system to die
// with the program, so not even SIGKILL of the program leaves a tool at work.
//
// Closing the window, SIGINT, SIGTERM and SIGHUP all end in stopEverything():
// every registered tool group is killed and waited for, then every registered
// file and folder is removed (folders with their contents, links not followed;
// a work folder also takes the temporary results it noted, see WorkFolder).
// Nothing can keep a signal from ending the program promptly: should the event
// loop not take it up within a second (held up in a call that waits, such as
// a read or a write to a full pipe), or should a second signal come first, a
// watch thread stops and removes everything in its place, says the last words
// (setLastWords) and ends the program by the signal. Should even that be held
// up, the program ends by the signal after ten seconds as it stands.
// What SIGKILL leaves behind is removed by the next batch
// (WorkFolder::removeAbandoned).
namespace Interruptions {

// ---- tools --------------------------------------------------------------------

// The set-up a tool's child process runs between fork and exec (for
// QProcess::setChildProcessModifier): a process group of its own, led by the
// tool, and death of the tool when the program dies. Async-signal-safe.
std::function<void()> toolChildSetup();

// Registers a started tool by its process id (which is also its group's id).
void toolStarted(qint64 pid);
// Forgets a tool that has ended.
void toolEnded(qint64 pid);

// Kills the tool's whole process group and waits until the tool has ended.
// Does not reap it: the owner of the process (QProcess) still does that.
void stopTool(qint64 pid);

// ---- files and folders --------------------------------------------------------

// Registers a file or folder to remove when the program is stopped, and
// forgets it again (when it was removed or became a result of its own).
void addLeftover(const QString& path);
void removeLeftover(const QString& path);

// ---- stopping -----------------------------------------------------------------

// Stops every registered tool, then removes every registered leftover. Safe to
// call more than once and with nothing registered.
void stopEverything();

// stopEverything(), then ends the process at once with the exit code.
[[noreturn]] void endProgram(int exitCode);

// Handles SIGINT, SIGTERM and SIGHUP from now on. The handler itself kills
// every registered tool group at once; the event loop (any loop, also one
// nested inside a tool's wait) then runs `beforeEnd` (may be empty), stops and
// removes everything, and the program ends as the signal ends it (its default
// action, so the exit status names the signal). Call once, after the
// QCoreApplication exists.
void installSignalHandlers(std::function<void(int signal)> beforeEnd = {});

// What the program says when it ends by a signal without its event loop: the
// text for standard output and for standard error. The function is called on
// the watch thread while the rest of the program is held up anywhere, so it
// may read only what it guards itself.
struct LastWords {
    QByteArray out;
    QByteArray err;
};
void setLastWords(std::function<LastWords(int signal)> words);

// From now on a write to a pipe or socket whose reader has gone (`... | head -1`)
// fails with EPIPE instead of ending the program by SIGPIPE. The tools started
// later get SIGPIPE's default action back (toolChildSetup).
void ignoreClosedPipes();

} // namespace Interruptions

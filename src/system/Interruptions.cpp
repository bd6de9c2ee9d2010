#include "system/Interruptions.h"

#include "system/FileTree.h"

#include <QCoreApplication>
#include <QList>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace Interruptions {

namespace {

// Tool process ids, read by the signal handler: lock-free slots, 0 when free.
constexpr int ToolSlots = 256;
std::atomic<pid_t> tools[ToolSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

struct Leftover {
    QString path;
};
QList<Leftover>& leftovers() {
    static QList<Leftover> list;
    return list;
}

int signalPipe[2] = {-1, -1};
std::function<void(int)> beforeEndHook;

void killToolGroups() {
    for (auto& slot : tools) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
        }
    }
}

// Seconds the event loop has to end the program after a signal; should a call
// that cannot be interrupted hold it longer, the program ends without it.
constexpr unsigned BackstopSeconds = 10;

volatile sig_atomic_t firstSignal = 0;

// Ends the program by the signal at once (async-signal-safe): what is left
// behind the next batch removes as abandoned.
[[noreturn]] void endAtOnce(int signal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // a signal whose default action does not end the program
}

void onBackstop(int) {
    endAtOnce(firstSignal);
}

void onSignal(int signal) {
    const int saved = errno;
    killToolGroups();
    if (firstSignal != 0) {
        endAtOnce(firstSignal); // asked twice: the loop is held up somewhere
    }
    firstSignal = signal;
    struct sigaction backstop {};
    backstop.sa_handler = onBackstop;
    sigemptyset(&backstop.sa_mask);
    ::sigaction(SIGALRM, &backstop, nullptr);
    ::alarm(BackstopSeconds);
    const char number = static_cast<char>(signal);
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &number, 1);
    }
    errno = saved;
}

[[noreturn]] void endBySignal(int signal) {
    stopEverything();
    std::fflush(nullptr);
    endAtOnce(signal);
}

} // namespace

std::function<void()> toolChildSetup() {
    const pid_t program = ::getpid();
    return [program] {
        ::setpgid(0, 0);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(SIGPIPE, &plain, nullptr); // the program may ignore it; a tool does not
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program) {
            ::_exit(127); // the program died before the line above took effect
        }
    };
}

void toolStarted(qint64 pid) {
    for (auto& slot : tools) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, static_cast<pid_t>(pid))) {
            return;
        }
    }
}

void toolEnded(qint64 pid) {
    for (auto& slot : tools) {
        pid_t mine = static_cast<pid_t>(pid);
        slot.compare_exchange_strong(mine, 0);
    }
}

void stopTool(qint64 pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL); // the leader, should its group be another
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | __WALL) != 0 &&
           errno == EINTR) {
    }
}

void addLeftover(const QString& path) {
    leftovers().append({path});
}

void removeLeftover(const QString& path) {
    QList<Leftover>& list = leftovers();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).path == path) {
            list.removeAt(i);
            return;
        }
    }
}

void stopEverything() {
    for (auto& slot : tools) {
        const pid_t pid = slot.exchange(0);
        if (pid > 0) {
            stopTool(pid);
        }
    }
    // Newest first: a temporary result before the work folder that noted it.
    QList<Leftover> list = std::exchange(leftovers(), {});
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        FileTree::removeTree(list.at(i).path);
    }
}

void endProgram(int exitCode) {
    stopEverything();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void installSignalHandlers(std::function<void(int)> beforeEnd) {
    if (signalPipe[0] >= 0) {
        beforeEndHook = std::move(beforeEnd);
        return;
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
    }
    beforeEndHook = std::move(beforeEnd);
    if (signalPipe[0] >= 0) {
        auto* notifier =
            new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char number = 0;
            if (::read(signalPipe[0], &number, 1) == 1) {
                if (beforeEndHook) {
                    beforeEndHook(number);
                }
                endBySignal(number);
            }
        });
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void ignoreClosedPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace Interruptions

#include "system/Interruptions.h"

#include "system/FileTree.h"

#include <QCoreApplication>
#include <QList>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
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
// Guarded by leftoverLock: the watch thread may take them (see watch()).
QList<Leftover>& leftovers() {
    static QList<Leftover> list;
    return list;
}
std::mutex leftoverLock;

int signalPipe[2] = {-1, -1};
std::function<void(int)> beforeEndHook;

// The watch thread's wake-up: one byte per signal.
int watchPipe[2] = {-1, -1};
std::mutex lastWordsLock;
std::function<LastWords(int)> lastWordsHook;
// Set once the event loop has begun to end the program after a signal.
std::atomic<bool> orderlyEnd{false};

void killToolGroups() {
    for (auto& slot : tools) {
        const pid_t pid = slot.load();
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
        }
    }
}

// Milliseconds the event loop has to take up a signal; should a call that
// waits (a read, a write to a full pipe) hold it longer, the watch thread
// cleans up and ends the program in its place.
constexpr int LoopMs = 1000;

// Seconds after which the program ends by the signal whatever still holds it
// (the clean-up itself held up): what is left the next batch removes.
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
        // Asked twice: the loop is held up somewhere; the watch thread cleans
        // up at once, or, when there is none, the program ends as it stands.
        const char number = static_cast<char>(firstSignal);
        if (watchPipe[1] < 0 || ::write(watchPipe[1], &number, 1) != 1) {
            endAtOnce(firstSignal);
        }
        errno = saved;
        return;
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
    if (watchPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(watchPipe[1], &number, 1);
    }
    errno = saved;
}

// Writes what it can of the text, never waiting long: the stream may be the
// very pipe that holds the program up.
void sayLastWords(int fd, const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 200) != 1 || (ready.revents & POLLOUT) == 0) {
            return;
        }
        const ssize_t n =
            ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

// The watch thread: after a signal it gives the event loop LoopMs to take it
// up; a loop held up longer (or a second signal) and it ends the program
// itself: the tools are stopped, the leftovers removed, the last words said,
// and the program ends by the signal. It touches only what is guarded for it.
void watch() {
    char number = 0;
    while (::read(watchPipe[0], &number, 1) != 1) {
        if (errno != EINTR) {
            return;
        }
    }
    const int signal = static_cast<unsigned char>(number);
    for (;;) {
        pollfd again{watchPipe[0], POLLIN, 0};
        const int woken = ::poll(&again, 1, LoopMs);
        if (woken < 0 && errno == EINTR) {
            continue;
        }
        if (woken == 0 && orderlyEnd.load()) {
            continue; // the loop ends the program; the backstop watches it
        }
        break;
    }
    stopEverything();
    if (!orderlyEnd.load()) {
        LastWords words;
        {
            const std::lock_guard<std::mutex> lock(lastWordsLock);
            if (lastWordsHook) {
                words = lastWordsHook(signal);
            }
        }
        sayLastWords(STDOUT_FILENO, words.out);
        sayLastWords(STDERR_FILENO, words.err);
    }
    endAtOnce(signal);
}

void startWatch() {
    if (::pipe2(watchPipe, O_CLOEXEC) != 0) {
        watchPipe[0] = watchPipe[1] = -1;
        return;
    }
    // The signals go to the other threads: this one must not be the one
    // held up in a handler while it works.
    sigset_t mine;
    sigemptyset(&mine);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
        sigaddset(&mine, signal);
    }
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &mine, &before);
    try {
        std::thread(watch).detach();
    } catch (const std::system_error&) {
        ::close(watchPipe[0]);
        ::close(watchPipe[1]);
        watchPipe[0] = watchPipe[1] = -1;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
    const std::lock_guard<std::mutex> lock(leftoverLock);
    leftovers().append({path});
}

void removeLeftover(const QString& path) {
    const std::lock_guard<std::mutex> lock(leftoverLock);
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
    QList<Leftover> list;
    {
        const std::lock_guard<std::mutex> lock(leftoverLock);
        list = std::exchange(leftovers(), {});
    }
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
    startWatch();
    if (signalPipe[0] >= 0) {
        auto* notifier =
            new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char number = 0;
            if (::read(signalPipe[0], &number, 1) == 1) {
                orderlyEnd.store(true);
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

void setLastWords(std::function<LastWords(int signal)> words) {
    const std::lock_guard<std::mutex> lock(lastWordsLock);
    lastWordsHook = std::move(words);
}

void ignoreClosedPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace Interruptions

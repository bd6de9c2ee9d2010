// A program held up where a signal finds it, for the rules of
// Interruptions: it registers a leftover file, says "ready", then either
// waits in a read that never returns (a FIFO nobody writes to) or runs its
// event loop.
//
//     signal_sitter <leftover file> <fifo> <read|loop>
//
// The event loop's end prints "orderly end by <signal>"; the last words, said
// when the loop cannot take the signal up, are "last words for signal <n>"
// on standard output and "said on standard error" on standard error.
#include "system/Interruptions.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: signal_sitter LEFTOVER FIFO read|loop\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    Interruptions::installSignalHandlers([](int signal) {
        std::printf("orderly end by %d\n", signal);
        std::fflush(stdout);
    });
    Interruptions::setLastWords([](int signal) {
        return Interruptions::LastWords{"last words for signal " + QByteArray::number(signal) +
                                            "\n",
                                        "said on standard error\n"};
    });
    Interruptions::addLeftover(QString::fromLocal8Bit(argv[1]));
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(argv[3], "read") == 0) {
        // Opened for reading and writing, so the open itself does not wait;
        // the read does, for good.
        const int fifo = ::open(argv[2], O_RDWR | O_CLOEXEC);
        char byte = 0;
        while (fifo >= 0 && ::read(fifo, &byte, 1) >= 0) {
        }
        return 1;
    }
    return app.exec();
}

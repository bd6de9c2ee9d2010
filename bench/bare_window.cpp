// The memory baseline: a Qt program that only shows an empty window, lets it
// settle for a moment and prints its peak resident memory.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(536, 502); // the main window's size
    window.show();
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("rss_kb=%ld\n", usage.ru_maxrss);
    return 0;
}

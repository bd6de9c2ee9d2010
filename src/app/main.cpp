#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/HeadlessStart.h"
#include "app/QtPrompts.h"
#include "system/Interruptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Help, version and usage errors are answered before any window exists, so
// they work without a display.
int answerWithoutWindow(const CommandLine& commandLine) {
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(qPrintable(CommandLine::versionText()), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n%s", qPrintable(commandLine.errorText),
                     qPrintable(CommandLine::tryHelp()));
        return CommandLine::UsageErrorExitCode;
    case CommandLine::Action::Run:
    case CommandLine::Action::Convert:
        break;
    }
    return -1;
}

QStringList rawArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    const CommandLine commandLine = CommandLine::parse(rawArguments(argc, argv));
    if (commandLine.action == CommandLine::Action::Convert) {
        // No window and no display: a core application only.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Tessarine"));
        QCoreApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
        return HeadlessStart::run(commandLine);
    }
    if (commandLine.action != CommandLine::Action::Run) {
        return answerWithoutWindow(commandLine);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    // Ctrl-C, SIGTERM and SIGHUP stop a running batch cleanly: the tool is
    // stopped and nothing partial or temporary is left behind.
    Interruptions::installSignalHandlers();
    QtPrompts realPrompts;
    setPrompts(&realPrompts);
    Form1 window;
    window.Form_Load();
    window.show();
    if (!commandLine.paths.isEmpty()) {
        // Once the window is up, the named paths arrive as a drop would bring them.
        QTimer::singleShot(0, &window, [&] { window.takePaths(commandLine.paths); });
    }
    return app.exec();
}

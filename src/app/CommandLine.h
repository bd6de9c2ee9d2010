#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: start (with files or folders to take into
// the list, as a drop of the same paths would), or print help or the version.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    QStringList paths; // in the order given, as absolute paths
    QString errorText; // one line, for Action::Error

    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    static QString versionText();

    // Exit codes of the non-running actions.
    static constexpr int UsageErrorExitCode = 2;
};

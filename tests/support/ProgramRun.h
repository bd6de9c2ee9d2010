#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// What one run of the built `tessarine` left: its exit status and what it
// wrote on each stream.
struct ProgramRun {
    int exitCode = -1; // -1: ended by a signal; -2: still running at its time limit, killed
    QString out;
    QString err;

    // Both streams, each under a heading: the message of a failed check.
    QString both() const;
};

// Runs the built program in a world of its own under a test's folder `root`:
// HOME is root/home, XDG_CONFIG_HOME root/config (its settings never reach the
// real user's) and TEMP root/temp; no display, standard input closed. The
// folders themselves are the test's to make.
//
//     const ProgramRun r = PrivateRun::run(root(), {"--convert", source});
//     QVERIFY2(r.exitCode == 0, qPrintable(r.both()));
namespace PrivateRun {

// The program the build made, or the one this variable of the environment
// names (a copy a second user can reach: see OtherUser.h).
constexpr const char* ProgramVariable = "TESSARINE_TEST_PROGRAM";
QString program();

// The environment of such a run; each variable of `changes` replaces the one
// there, and one with an empty value removes it.
QProcessEnvironment environment(const QString& root, const QProcessEnvironment& changes = {});

// Readies `process` for a run the test starts and watches itself (signals sent
// mid-run, output piped into another process): environment and closed input.
void prepare(QProcess& process, const QString& root, const QProcessEnvironment& changes = {});

// Has `process` start with limits of open files of its own: `soft`, which it
// may raise up to `hard`. (A child that cannot take them ends with 126.)
void limitOpenFiles(QProcess& process, int soft, int hard);

struct Options {
    QProcessEnvironment changes; // see environment()
    QString workingFolder;       // empty: the test's own
    int openFiles = 0;           // its limit of open files, soft and hard; 0: as the test's
    int timeoutMs = -1;          // -1: waits for its end
};

// Runs the program with `arguments` to its end.
ProgramRun run(const QString& root, const QStringList& arguments, const Options& options = {});

} // namespace PrivateRun

/*
 * Runs the built tessarine in an environment cut off from the real user's. environment starts from
 * the system's variables, drops the display ones, points HOME, XDG_CONFIG_HOME and TEMP under
 * root, then applies a test's changes. prepare and limitOpenFiles ready a QProcess, and run
 * combines them, waits, kills on timeout and records the result.
 */
#include "support/ProgramRun.h"

#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

// The multi-argument arg fills %2 and %3 in one pass, so a "%3" inside out is not replaced by err.
QString ProgramRun::both() const {
    return QStringLiteral("--- exit status %1\n--- standard output:\n%2--- standard error:\n%3")
        .arg(exitCode)
        .arg(out, err);
}

namespace PrivateRun {

QString program() {
    // The variable, when set, wins; otherwise the path the build gave through TESSARINE_APP_DIR.
    return qEnvironmentVariable(ProgramVariable, QStringLiteral(TESSARINE_APP_DIR "/tessarine"));
}

QProcessEnvironment environment(const QString& root, const QProcessEnvironment& changes) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display: --convert and the answers of the command line need none.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // These are set after the removals and before the changes, so a test's changes can override or
    // remove any of them too.
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("TEMP"), root + QStringLiteral("/temp"));
    const QStringList keys = changes.keys();
    for (const QString& key : keys) {
        const QString value = changes.value(key);
        // An empty value means removal, so a change can never set a variable to an empty string.
        if (value.isEmpty()) {
            env.remove(key);
        } else {
            env.insert(key, value);
        }
    }
    return env;
}

void prepare(QProcess& process, const QString& root, const QProcessEnvironment& changes) {
    process.setProcessEnvironment(environment(root, changes));
    process.setStandardInputFile(QProcess::nullDevice());
}

void limitOpenFiles(QProcess& process, int soft, int hard) {
    // The modifier runs in the child before the program starts; when the limit cannot be taken,
    // _exit(126) ends it without running the program.
    const struct rlimit limit { rlim_t(soft), rlim_t(hard) };
    process.setChildProcessModifier([limit] {
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(126);
        }
    });
}

ProgramRun run(const QString& root, const QStringList& arguments, const Options& options) {
    QProcess process;
    prepare(process, root, options.changes);
    if (!options.workingFolder.isEmpty()) {
        process.setWorkingDirectory(options.workingFolder);
    }
    if (options.openFiles > 0) {
        limitOpenFiles(process, options.openFiles, options.openFiles);
    }
    process.start(program(), arguments);
    ProgramRun result;
    // On a failed start exitCode stays -1 and err holds the reason instead of the program's
    // output.
    if (!process.waitForStarted(-1)) {
        result.err = QStringLiteral("the program could not start: ") + process.errorString();
        return result;
    }
    const bool ended = process.waitForFinished(options.timeoutMs);
    if (!ended) {
        // Waits again after the kill so the streams are read from a process that has ended.
        process.kill();
        process.waitForFinished(-1);
    }
    // -2 for a run killed at its limit, -1 for one ended by a signal.
    result.exitCode = !ended                                         ? -2
                      : process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                                     : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace PrivateRun

/*
 * Runs one test case again as another local user. runCase makes the user when getent finds none,
 * then copies the test program into a 0755 temporary folder through ReachableCopies, along with
 * the program PrivateRun runs when that file exists. It gives the user a tmp folder of its own
 * inside a scratch folder and checks with runuser that the copy can be run by that user. Only then
 * does it run the case through runuser and keep its merged output and exit code. Run::passed reads
 * QtTest's PASS line from that output, and a user made here is removed at the end whatever
 * happened.
 */
#include "support/OtherUser.h"

#include "support/ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

namespace OtherUser {

namespace {

// Five minutes: the limit both for each helper tool and for the child test run.
constexpr int ChildTimeoutMs = 300000;

// Returns the tool's exit code, or -1 when it did not finish in time or crashed; all three streams
// go to the null device, so nothing mixes into the test's own output.
int quietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(ChildTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

const QFileDevice::Permissions OpenToAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther; // 0755

} // namespace

// open_ is true only when the folder was made and opened to all; add refuses every file otherwise.
ReachableCopies::ReachableCopies()
    : dir_(QDir::tempPath() + QStringLiteral("/tessarine-other-user-XXXXXX")),
      open_(dir_.isValid() && QFile::setPermissions(dir_.path(), OpenToAll)) {}

QString ReachableCopies::add(const QString& file) {
    if (!open_) {
        return QString();
    }
    // The copy keeps the file's name, and QFile::copy does not overwrite, so a second file of the
    // same name gives "".
    QString copy = dir_.path() + QLatin1Char('/') + QFileInfo(file).fileName();
    if (!QFile::copy(file, copy) || !QFile::setPermissions(copy, OpenToAll)) {
        return QString();
    }
    return copy;
}

// "f:row" becomes "::f(row)" and "f" becomes "::f()"; a line starting "PASS   : " and ending with
// that counts only when the child also ran and exited with 0.
bool Run::passed(const QString& testCase) const {
    const qsizetype colon = testCase.indexOf(QLatin1Char(':'));
    const QString function = colon < 0 ? testCase : testCase.left(colon);
    const QString row = colon < 0 ? QString() : testCase.mid(colon + 1);
    const QString line =
        QStringLiteral("::") + function + QLatin1Char('(') + row + QLatin1Char(')');
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& l : lines) {
        if (l.startsWith(QLatin1String("PASS   : ")) && l.endsWith(line)) {
            return ran && exitCode == 0;
        }
    }
    return false;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

Run runCase(const QString& user, const QString& testCase) {
    Run run;
    bool made = false;
    // getent exits 0 when the user exists, so only a missing user is made, and only such a user is
    // removed at the end.
    if (quietly(QStringLiteral("getent"), {QStringLiteral("passwd"), user}) != 0) {
        if (quietly(QStringLiteral("useradd"),
                    {QStringLiteral("--system"), QStringLiteral("--no-create-home"), user}) != 0) {
            run.whyNot = QStringLiteral("useradd could not make the local user ") + user;
            return run;
        }
        made = true;
    }
    // The child runs from a copy of the test program, the program it may run
    // beside it.
    ReachableCopies reachable;
    const QString self = reachable.add(QCoreApplication::applicationFilePath());
    const QString program =
        QFileInfo::exists(PrivateRun::program()) ? reachable.add(PrivateRun::program()) : QString();
    // A scratch folder the other user owns, for the child's temporary files.
    QTemporaryDir scratch;
    // The scratch folder is set to 0711 below so the user can pass through it to tmp, chowned to
    // them, without listing the scratch folder itself.
    const QString tmp = scratch.path() + QStringLiteral("/tmp");
    if (self.isEmpty()) {
        run.whyNot = QStringLiteral("the test program could not be copied where ") + user +
                     QStringLiteral(" can run it");
    } else if (!scratch.isValid() || !QDir().mkpath(tmp) ||
               !QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ExeGroup |
                                                          QFile::ExeOther) ||
               quietly(QStringLiteral("chown"), {user, tmp}) != 0) {
        run.whyNot = QStringLiteral("no scratch folder could be given to ") + user;
    } else if (quietly(QStringLiteral("runuser"),
                       {QStringLiteral("-u"), user, QStringLiteral("--"), QStringLiteral("test"),
                        QStringLiteral("-x"), self}) != 0) {
        run.whyNot = QStringLiteral("the test program cannot be run by ") + user +
                     QStringLiteral(" from ") + reachable.folder();
    } else {
        QProcess child;
        child.setStandardInputFile(QProcess::nullDevice());
        // Merged, so output holds both streams in the order they were written, as Run::output
        // promises.
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        if (!program.isEmpty()) {
            environment.insert(PrivateRun::ProgramVariable, program);
        }
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(reachable.folder());
        child.start(QStringLiteral("runuser"),
                    {QStringLiteral("-u"), user, QStringLiteral("--"), self, testCase});
        const bool finished = child.waitForFinished(ChildTimeoutMs);
        // Set even when the child timed out; exitCode is then -1, so passed still reports false.
        run.ran = true;
        run.output = QString::fromLocal8Bit(child.readAll());
        run.exitCode =
            finished && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
    if (made) {
        quietly(QStringLiteral("userdel"), {user});
    }
    return run;
}

} // namespace OtherUser

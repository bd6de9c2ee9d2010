#pragma once

#include <QString>
#include <QTemporaryDir>

// Runs one case of the running test program again as a local user other than
// root. Root may write to a read-only file, so a rule about a file that cannot
// be written shows only when another user runs it; CI runs as root.
//
//     if (OtherUser::runningAsRoot()) {
//         const OtherUser::Run run = OtherUser::runCase("tessarine-form1-test", "f:row");
//         if (!run.ran) QSKIP(qPrintable(run.whyNot));
//         QVERIFY2(run.passed("f:row"), qPrintable(run.output));
//         return;
//     }
//     ... the case itself, as that user
namespace OtherUser {

struct Run {
    bool ran = false; // false: could not be run here, for the reason in whyNot
    QString whyNot;
    int exitCode = -1;
    QString output; // what the test program printed, both streams

    // The case ran to its end and passed (not skipped, not failed).
    bool passed(const QString& testCase) const;
};

bool runningAsRoot();

// Copies of programs in a fresh folder under the temporary folder that every
// user can reach (mode 0755), removed with this object: a build that sits in
// a private folder (CI builds in one) cannot be reached by another user. The
// test programs and the program are linked with the floors as static
// libraries and need only the system's shared ones, so a copy runs anywhere.
class ReachableCopies {
public:
    ReachableCopies();

    // Copies the file in under its own name, readable and runnable by all;
    // the copy's path, or "" when it could not be made.
    QString add(const QString& file);
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool open_ = false;
};

// Runs `testCase` ("function" or "function:row") of this test program as the
// local user `user`, made with useradd when missing and removed afterwards if
// it was made here. The child gets the same environment and a scratch folder
// of its own as TMPDIR. It runs from a copy of the test program in a folder
// that user can reach, and a program run through PrivateRun is a copy beside
// it, so a build in a private folder serves as well.
Run runCase(const QString& user, const QString& testCase);

} // namespace OtherUser

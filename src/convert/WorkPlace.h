#pragma once

#include "convert/ToolProcess.h"
#include "convert/ToolProvisioning.h"
#include "system/WorkFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class AppError;

// Where one batch works, in the window or in `tessarine --convert`: its own
// private work folder, made afresh in the tool folder (ToolFolder::path())
// after the work folders that crashed runs left there are removed, with the
// tools put in it. A place that cannot serve is said once, in one sentence
// that names the folder and the cause ("The tool folder /tmp/x cannot be used:
// other users can replace what is written there"); no file is then converted.
class WorkPlace {
public:
    // Makes the work folder and puts ffmpeg in it from its resource. When the
    // resource itself is empty (the program was built without it), the error
    // is thrown on for the caller's error report; any other failure becomes
    // problem().
    void make(const QByteArray& ffmpegResource);

    // Puts LAME (or another tool) in the work folder; on failure the reason
    // becomes problem(). The tool's path, or empty.
    QString provide(Tools::Tool tool, const QByteArray& resource);

    // Tries the program once, before the first file (ToolCheck): one that
    // cannot start becomes problem(). Nothing is tried once there is one.
    void checkStart(const QString& toolName, const QString& program, const QStringList& arguments,
                    int cycleMs = Runner::DefaultCycleMs);

    // False when programs cannot run from the work folder (a noexec mount).
    bool programsCanRun() const;

    // The folder the work folder was made in (TEMP as checked, or the
    // private folder); empty when none could be judged.
    const QString& place() const { return place_; }
    // The work folder, or null when it could not be made.
    WorkFolder* work() const { return work_.get(); }
    QString workPath() const { return work_ ? work_->path() : QString(); }
    // The ffmpeg in the work folder; empty when it could not be put there.
    const QString& ffmpeg() const { return ffmpeg_; }

    // Why no file can be converted, as one sentence; empty when the place serves.
    const QString& problem() const { return problem_; }
    void setProblem(const QString& problem) { problem_ = problem; }

    // Removes the work folder, with the tools and all it holds.
    void release() { work_.reset(); }

private:
    void fail(const AppError& error, const QByteArray& resource);

    QString place_;
    std::unique_ptr<WorkFolder> work_;
    QString ffmpeg_;
    QString problem_;
};

#include "convert/WorkPlace.h"

#include "convert/Reasons.h"
#include "convert/ToolCheck.h"
#include "system/AppError.h"
#include "system/ToolFolder.h"

void WorkPlace::make(const QByteArray& ffmpegResource) {
    try {
        place_ = ToolFolder::path();
        WorkFolder::removeAbandoned(place_);
        work_ = std::make_unique<WorkFolder>(place_);
        ffmpeg_ = Tools::Provide(work_->path(), Tools::Tool::Ffmpeg, ffmpegResource);
    } catch (const ToolFolder::UnusablePlace& error) {
        if (ffmpegResource.isEmpty()) {
            throw; // no program to write: the caller's error report names it
        }
        // The place as the system floor judged it, with its cause: nothing is
        // read or probed a second time.
        place_ = error.folder();
        problem_ = error.notAFolder()
                       ? Reasons::toolFolderNotAFolder(error.folder())
                       : Reasons::toolFolderUnusable(error.folder(), error, error.shared());
    } catch (const AppError& error) {
        fail(error, ffmpegResource);
    }
}

QString WorkPlace::provide(Tools::Tool tool, const QByteArray& resource) {
    try {
        return Tools::Provide(workPath(), tool, resource);
    } catch (const AppError& error) {
        fail(error, resource);
        return QString();
    }
}

void WorkPlace::checkStart(const QString& toolName, const QString& program,
                           const QStringList& arguments, int cycleMs) {
    if (problem_.isEmpty() && !program.isEmpty()) {
        problem_ = ToolCheck::whyCannotStart(toolName, program, arguments, cycleMs);
    }
}

bool WorkPlace::programsCanRun() const {
    return !work_ || ToolFolder::programsCanRun(work_->path());
}

void WorkPlace::fail(const AppError& error, const QByteArray& resource) {
    if (resource.isEmpty()) {
        throw error; // no program to write: the caller's error report names it
    }
    problem_ = Reasons::toolFolderUnusable(place_, error);
}

#pragma once

#include <QString>

// A batch's private work folder: the tools it runs and every intermediate file
// of its conversions live here and nowhere else.
//
// Life of a work folder:
// - Made by the batch when it starts, inside the place ToolFolder::path() names
//   (TEMP, or the private per-user folder when TEMP is unset), exclusively under
//   a fresh random name (mkdtemp), mode 0700, so no other user can see into it,
//   plant a file in it or swap one. Its name carries the process id and the
//   process's start time: "tessarine-work-<pid>-<start>-XXXXXX". While it lives
//   the folder is also held locked (flock) by the program.
// - Used for the two tool files and, per input file, a scratch folder of its
//   own (newScratchFolder) for ffmpeg's MP3 and LAME's output. A temporary
//   result written outside it (beside an output path) is noted in it
//   (notePending), so a later batch can remove that file too.
// - Removed, with all it holds, when the batch ends (remove() or the
//   destructor), and by Interruptions::stopEverything() when the program is
//   closed or stopped by a signal.
// - After a crash or SIGKILL, the next batch removes it (removeAbandoned): a work
//   folder whose process is gone (no such process, or one with another start
//   time) and whose lock nobody holds, together with the temporary results it
//   noted.
// Window-free: usable by any runner of conversions, one or many at a time.
class WorkFolder {
public:
    // Makes a new work folder inside `place`. Throws AppError (with the error
    // number of the failed call: Path not found, Permission denied, Disk full...).
    explicit WorkFolder(const QString& place);
    // Removes the folder and everything in it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder's path (no trailing '/').
    QString path() const { return path_; }

    // A new, empty folder inside the work folder, for one file's intermediates;
    // its name begins with `hint`. Throws AppError.
    QString newScratchFolder(const QString& hint = QStringLiteral("file")) const;

    // True when the folder is no longer there as a folder: someone removed it
    // (or put something else in its place) while the batch ran.
    bool isGone() const;

    // Notes a temporary file made outside the work folder (a result beside its
    // output path), so that a later batch removes it should this run die before
    // it is renamed or removed. Returns the note, for forgetPending.
    QString notePending(const QString& temporaryPath);
    void forgetPending(const QString& note);

    // Removes the folder and everything in it now; the noted temporary results
    // are left to their owners. Safe to call twice.
    void remove();

    // Removes the work folders in `place` of runs that are no longer alive, and
    // the temporary results they noted. Leaves alone folders of live runs, of
    // other users, links, and names that are not work folders. Returns how many
    // it removed. Never throws.
    static int removeAbandoned(const QString& place);

    // The beginning of every work folder's name.
    static QString namePrefix() { return QStringLiteral("tessarine-work-"); }

private:
    QString path_;
    int lock_ = -1;
    int notes_ = 0;
};

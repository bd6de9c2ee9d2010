#pragma once

#include <QString>

// One run at a time keeps an output tree in step: a run that keeps the tree
// in step (removes what it no longer holds) takes the lock file of the tree
// for itself alone, and writes into it who it is; any other run that writes
// into the tree shares the lock, so that neither starts while the other runs.
// The lock is the kernel's (flock) on the open file: when its run ends, even
// when it is killed, the lock goes with it, and a lock file left behind never
// holds a later run up.
class TreeLock {
public:
    // The lock file's name in the output folder.
    static QString fileName();

    enum class Mode {
        // Taken for this run alone; the lock file is made when missing.
        Exclusive,
        // Shared with other such runs, and only when the lock file is there:
        // none is made, so an ordinary output folder gets nothing new.
        SharedIfPresent,
    };

    enum class State {
        Held,         // taken
        NoLockFile,   // SharedIfPresent and no lock file: nothing to take
        Busy,         // another run holds it: holder() may say which
        Unfit,        // something else than a regular file of this user stands at its name
        UnsafeFolder, // others can change a folder on the way: problem() names it
        Failed,       // the folder or the file could not be opened: problem() says why
    };

    // Opens the lock file in the folder (held open: HeldFolder), never
    // following a link and without waiting, and takes the lock without
    // waiting. As Exclusive, writes this process and the time into the file.
    TreeLock(const QString& folder, Mode mode);
    // Releases the lock; the exclusive holder first empties the file.
    ~TreeLock();
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

    State state() const { return state_; }
    // The lock file's path.
    QString path() const { return path_; }
    // Busy: the exclusive holder as it wrote itself into the file ("process
    // 4242, started 2026-12-13 02:00"); empty when the holders share it or the
    // file says nothing readable.
    QString holder() const { return holder_; }
    // Failed: the system's words; UnsafeFolder: the folder.
    QString problem() const { return problem_; }

private:
    void take(Mode mode);
    QString path_;
    State state_ = State::Failed;
    Mode mode_;
    int fd_ = -1;
    QString holder_;
    QString problem_;
};

#pragma once

#include <QList>
#include <QString>

#include <functional>

class ReadableFile;

// The upkeep of a folder of results: its files are walked, judged and removed
// through descriptors of the program's own, never by a path looked at earlier.
// The folder is held open (HeldFolder: every folder on its way must be safe);
// below it each folder is opened from its parent's descriptor without
// following a link (O_NOFOLLOW | O_DIRECTORY) and judged by that descriptor: a
// folder other users can change is not entered. A file is opened the same way
// (O_NOFOLLOW | O_NONBLOCK, judged with fstat: regular files only) and removed
// only while its name still names the file that was judged.
namespace TreeUpkeep {

struct Rules {
    // Whether a file is to be judged at all, from its path alone; a file not
    // judged is not even opened.
    std::function<bool(const QString& path)> candidate;
    // Whether the file at `path`, open as `file`, goes.
    std::function<bool(const QString& path, const ReadableFile& file)> removable;
    // Say what would go, remove nothing.
    bool dryRun = false;
};

struct Event {
    enum class Kind {
        Removed,     // `path` was removed (a folder's path ends in '/')
        WouldRemove, // a dry run: `path` would be removed
        NotRemoved,  // `path` was to go but stays: `reason` says why
    };
    Kind kind = Kind::Removed;
    QString path;
    QString reason{};
    // NotRemoved because this folder can be changed by other users (the
    // caller words it); empty otherwise.
    QString unsafeFolder{};
};

// Walks `root` and every folder below it. A file the rules judge removable is
// removed; a folder below `root` that such removals empty is removed too
// (never `root` itself, nor a folder that was empty before). The events in the
// order they happened; a root that cannot be held gives one NotRemoved event
// with why (a missing root gives none).
QList<Event> prune(const QString& root, const Rules& rules);

} // namespace TreeUpkeep

#include "filelist/AddFolder.h"

#include "common/ErrorTrap.h"
#include "common/EventPump.h"
#include "common/Prompts.h"
#include "system/FileAttributes.h"
#include "system/MainModule.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <deque>

namespace AddFolder {

namespace {

const QString WalkLocation =
    QStringLiteral("in Corvinel2021/08/31.AddFolder.GetSubDirectories2016 ");
constexpr QChar Sep = QLatin1Char('/');

constexpr int SystemHiddenFolder =
    Platform::Attr::Hidden | Platform::Attr::System | Platform::Attr::Directory; // 22
constexpr int SystemHiddenLink = SystemHiddenFolder | Platform::Attr::Alias;     // 1046

// A folder whose attributes cannot be read (it vanished a moment ago) is let
// through: its listing then fails with 76 and drops it without a message.
// Trash folders are system folders here, like system-hidden ones.
bool passesAdmissionTest(const QString& folder) {
    int attributes = 0;
    try {
        attributes = Platform::FileAttributes(folder);
    } catch (const AppError&) {
        return true;
    }
    return IsAdmittedFolder(attributes, Platform::IsRootFolder(folder)) &&
           !Platform::IsTrashFolder(folder);
}

// Which listed subfolders the walk takes. Links are never taken, so a link
// loop cannot make the walk go round.
bool takesName(const QString& name, FolderNames names) {
    return names == FolderNames::EveryDecodableName
               ? !name.contains(QChar::ReplacementCharacter)
               : !NameHasUnsafeChars(name) && !name.contains(QLatin1Char('?'));
}

bool takesSubFolder(const Platform::SubFolder& sub, FolderNames names) {
    const QString& name = sub.name;
    return name.size() < MaxPathLength && takesName(name, names) && name != QLatin1String(".") &&
           name != QLatin1String("..") && (sub.attributes & Platform::Attr::Alias) == 0;
}

// Why a listed subfolder the walk does not take may hold a wanted file; empty
// for the folders it leaves out by design (links, "." and "..").
QString reportedOmission(const Platform::SubFolder& sub) {
    const QString& name = sub.name;
    if ((sub.attributes & Platform::Attr::Alias) != 0 || name == QLatin1String(".") ||
        name == QLatin1String("..")) {
        return QString();
    }
    if (name.size() >= MaxPathLength) {
        return PathTooLong();
    }
    if (name.contains(QChar::ReplacementCharacter)) {
        return NameNotUtf8();
    }
    if (NameHasUnsafeChars(name) || name.contains(QLatin1Char('?'))) {
        return UnsafeName();
    }
    return QString();
}

void noteLeftOut(LeftOutList* leftOut, QString path, const QString& reason) {
    if (leftOut == nullptr) {
        return;
    }
    if (path.size() > 1 && path.endsWith(Sep)) {
        path.chop(1);
    }
    leftOut->append({path, reason});
}

// The folder's path is too long for the walk to look inside: its own files are
// still taken, each subfolder it would have taken is left out.
void noteSubFoldersLeftOut(LeftOutList* leftOut, const QString& folder,
                           const SubFolderLister& lister, FolderNames names) {
    if (leftOut == nullptr) {
        return;
    }
    try {
        const QList<Platform::SubFolder> subs = lister(folder);
        for (const Platform::SubFolder& sub : subs) {
            const QString why = takesSubFolder(sub, names) ? PathTooLong() : reportedOmission(sub);
            if (!why.isEmpty()) {
                noteLeftOut(leftOut, folder + sub.name, why);
            }
        }
    } catch (const AppError& e) {
        if (e.number() == ErrNo::PermissionDenied) {
            noteLeftOut(leftOut, folder, FolderUnreadable());
        }
    }
}

bool isDroppedListingFailure(int number) {
    return number == ErrNo::PermissionDenied || number == ErrNo::PathNotFound;
}

// "*" followed by literal text only ("*.flac"): a wildcard that matches exactly
// the names ending with that text, in any case.
bool isSuffixPattern(const QString& pattern) {
    if (!pattern.startsWith(QLatin1Char('*'))) {
        return false;
    }
    for (qsizetype i = 1; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
            c == QLatin1Char(']') || c == QLatin1Char('\\') || c == QLatin1Char('/')) {
            return false;
        }
    }
    return true;
}

} // namespace

QString PathTooLong() {
    return QStringLiteral("the path is %1 characters or longer").arg(MaxPathLength);
}

QString NameNotUtf8() {
    return QStringLiteral("the name is not valid UTF-8");
}

QString UnsafeName() {
    return QStringLiteral("the name holds a control character or '?'");
}

QString FolderUnreadable() {
    return QStringLiteral("no permission to read the folder");
}

QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& initialFolder) {
    QString picked = prompts().existingFolder(owner, prompt, initialFolder);
    const qsizetype nul = picked.indexOf(QChar(0));
    if (nul >= 0) {
        picked.truncate(nul);
    }
    while (picked.size() > 1 && picked.endsWith(Sep)) {
        picked.chop(1);
    }
    return picked;
}

bool IsAdmittedFolder(int attributes, bool isRoot) {
    return isRoot || (attributes != SystemHiddenFolder && attributes != SystemHiddenLink);
}

void GetSubDirectories2016(QStringList& folders, bool recursive, QWidget* owner,
                           LeftOutList* leftOut, FolderNames names) {
    // A folder of many thousand entries is listed with window events served.
    EventPump events;
    const auto serve = [&events] { events.pump(); };
    WalkSubDirectories(
        folders, recursive,
        [&serve](const QString& folder) { return Platform::ListSubFolders(folder, serve); }, owner,
        leftOut, names);
}

// Level by level instead of one call per level, so a deep tree cannot exhaust
// the stack; the result is the same: each level's survivors after the one above.
void WalkSubDirectories(QStringList& folders, bool recursive, const SubFolderLister& lister,
                        QWidget* owner, LeftOutList* leftOut, FolderNames names) {
    ErrorTrap trap(owner, WalkLocation);
    EventPump events;
    std::deque<QStringList> levels; // the new folders of depth 1, 2, ...
    QStringList* current = &folders;

    for (;;) {
        QStringList found;
        const QStringList entries = *current;
        for (const QString& folder : entries) {
            if (trap.exitTest(102, [&] { return !Main::IsFolder(folder); })) {
                continue;
            }
            if (trap.exitTest(104, [&] { return folder.size() >= MaxPathLength; })) {
                noteSubFoldersLeftOut(leftOut, folder, lister, names);
                continue;
            }
            trap.step(106, [&] { events.pump(); });
            if (trap.exitTest(108, [&] { return !passesAdmissionTest(folder); })) {
                continue;
            }
            trap.step(110, [&] {
                try {
                    const QList<Platform::SubFolder> subs = lister(folder);
                    for (const Platform::SubFolder& sub : subs) {
                        events.pump();
                        if (takesSubFolder(sub, names)) {
                            found.append(folder + sub.name + Sep);
                        } else if (leftOut != nullptr) {
                            const QString why = reportedOmission(sub);
                            if (!why.isEmpty()) {
                                noteLeftOut(leftOut, folder + sub.name, why);
                            }
                        }
                    }
                } catch (const AppError& e) {
                    if (isDroppedListingFailure(e.number())) {
                        current->removeOne(folder);
                    }
                    if (e.number() == ErrNo::PermissionDenied) {
                        noteLeftOut(leftOut, folder, FolderUnreadable());
                    }
                }
            });
        }
        if (found.isEmpty()) {
            break;
        }
        levels.push_back(found);
        current = &levels.back();
        if (!recursive) {
            break; // only the direct subfolders
        }
    }

    for (const QStringList& level : levels) {
        for (const QString& folder : level) {
            if (trap.test(112, [&] {
                    if (!Main::IsFolder(folder)) {
                        return false;
                    }
                    events.pump();
                    return passesAdmissionTest(folder);
                })) {
                trap.step(114, [&] { folders.append(folder); });
            }
        }
    }
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern, EventPump* events,
                              LeftOutList* leftOut, const ListingCount& listed) {
    QStringList result{QString()};
    if (folder.isEmpty()) {
        return result;
    }
    auto serveEvents = [events] {
        if (events != nullptr) {
            events->pump();
        }
    };
    const QString base = folder.endsWith(Sep) ? folder : folder + Sep;
    // A Windows "*.*" matches names without a dot as well.
    const QString filter = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    // Without QDir::CaseSensitive any case matches.
    const QDir::Filters kinds = QDir::Files | QDir::Hidden | QDir::System;
    // "*" followed by literal text is matched as a suffix: the same names the
    // wildcard gives, without building a pattern matcher for every folder of a walk.
    const bool bySuffix = isSuffixPattern(filter);
    const QStringView suffix = QStringView(filter).mid(1);
    QDirIterator entries(base, bySuffix ? QStringList() : QStringList{filter}, kinds);
    QStringList names;
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (!bySuffix || name.endsWith(suffix, Qt::CaseInsensitive)) {
            names.append(name);
            if (listed && names.size() % ListingStep == 0) {
                listed(int(names.size()));
            }
        }
        serveEvents();
    }
    Platform::SortLikeDirectoryListing(names, serveEvents);
    if (leftOut != nullptr) {
        // Names that do not decode are passed over by the listing above.
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(filter),
                                          QRegularExpression::CaseInsensitiveOption);
        for (const QString& name : Platform::ListUndecodableFileNames(base)) {
            if (bySuffix ? name.endsWith(suffix, Qt::CaseInsensitive)
                         : wildcard.match(name).hasMatch()) {
                noteLeftOut(leftOut, base + name, NameNotUtf8());
            }
        }
    }
    for (const QString& name : names) {
        if (IsExistingFile(base + name)) {
            result.append(name);
        }
        serveEvents();
    }
    return result;
}

bool IsExistingFile(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0))) {
        return false;
    }
    return Platform::ExistsAsNonFolder(path);
}

bool NameHasUnsafeChars(const QString& name) {
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?' ||
            code == QChar::ReplacementCharacter) {
            return true;
        }
    }
    return false;
}

} // namespace AddFolder

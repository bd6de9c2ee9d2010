#pragma once

#include "system/PendingFile.h"

#include <QString>

#include <memory>

class AppError;
class WorkFolder;

// One finished conversion on its way to its output path. The older result at
// that path stays untouched until the new one is complete; then one rename puts
// the new one in its place. A read-only older result is kept, never replaced.
//
//     PendingResult result(outputPath, &workFolder);
//     if (result.write(finishedMp3)) {
//         // the whole new file stands under result.temporaryPath(): check it here
//         result.commit();
//     }
//     // otherwise, or when it is dropped: no temporary file is left behind
//
// Failures are answered with a reason in words (reason()), for the closing
// message. Window-free.
class PendingResult {
public:
    explicit PendingResult(QString outputPath, WorkFolder* journal = nullptr);
    ~PendingResult();
    PendingResult(const PendingResult&) = delete;
    PendingResult& operator=(const PendingResult&) = delete;

    // Creates the new, empty temporary file in the output folder
    // (".<name>.tessarine-XXXXXX", created exclusively, never through a link),
    // before any work is done for it: a folder that cannot take the result is
    // found first. False, with nothing left behind, when it cannot.
    bool open();

    // Copies the finished file into the temporary file open() made. False,
    // with nothing left behind, when it cannot.
    bool fill(const QString& finishedFile);

    // open() and fill() in one.
    bool write(const QString& finishedFile) { return open() && fill(finishedFile); }

    // The temporary file's path while it exists; empty otherwise.
    QString temporaryPath() const;

    // Renames the temporary file over the output path. False, with the older
    // result kept and the temporary file removed, when the older result is
    // read-only or the rename fails.
    bool commit();

    // Removes the temporary file.
    void discard();

    // Why write() or commit() failed, in words.
    QString reason() const { return reason_; }

    // The reason given for a read-only older result at the output path, which
    // is kept: "the older result is read-only and was kept: <output>".
    static QString readOnlyReason(const QString& output);

private:
    QString folderReason(const AppError& error) const;

    QString output_;
    WorkFolder* journal_;
    std::unique_ptr<PendingFile> file_;
    QString reason_;
};

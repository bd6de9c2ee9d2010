#pragma once

#include "convert/FileOutcome.h"

#include <QList>
#include <QString>

// What one batch says at its end: how many files it worked on and, for each file
// that did not convert as asked, one line with the file and what became of it
// ("converted at 128 kbps: ..." or "not converted: ..."). It keeps what became
// of each file (FileOutcome) and words it only when asked for the texts.
class ConversionFailures {
public:
    // One more file of the batch (an identical input listed again is not counted).
    void countFile() { ++files_; }
    // What became of a file. A file converted as asked gives no line, unless
    // its result does not hold every tag of the source; one converted not as
    // asked gives a line and counts as converted; any other gives a line and
    // needs attention. A file may be recorded again (its
    // result was replaced by a later one's): each record is one line.
    void record(const FileOutcome& outcome);

    bool isEmpty() const { return lineCount() == 0; }
    const QList<FileOutcome>& outcomes() const { return outcomes_; }
    int files() const { return files_; }

    // "Done." alone when every file converted as asked; otherwise
    // "Done. 77 of 80 files converted; 3 need attention.",
    // "Done. 5 of 5 files converted; 4 at another bitrate." or
    // "Done. 4 of 5 files converted; 2 at another bitrate; 1 needs attention." or
    // "Done. 3 of 3 files converted; 1 with tags not kept."
    QString summary() const;
    // The per-file lines, one per line: "<input>: not converted: <reason>",
    // "<input>: <reason>" for a file converted not as asked, or "<input>:
    // converted; tag TITLE not kept: <why>".
    QString details() const;
    // The summary, a blank line and the details: the whole message as one text.
    QString closingMessage() const;

    // The line of one outcome in the details; empty for a file converted as asked.
    static QString line(const FileOutcome& outcome);

private:
    int lineCount() const;
    int count(FileOutcome::State state) const;

    QList<FileOutcome> outcomes_;
    int files_ = 0;
};

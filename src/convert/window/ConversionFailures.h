#pragma once

#include <QString>
#include <QStringList>

// What one batch says at its end: how many files it worked on and, for each file
// that did not convert as asked, one line with the file and what became of it
// ("converted at 128 kbps: ..." or "not converted: ...").
class ConversionFailures {
public:
    // One more file of the batch (an identical input listed again is not counted).
    void countFile() { ++files_; }
    // The file needs attention: one line for it.
    void add(const QString& inputPath, const QString& reason);
    // The file was converted, but not at the bitrate asked: one line for it,
    // and it counts as converted.
    void addConvertedNotAsAsked(const QString& inputPath, const QString& reason);

    bool isEmpty() const { return lines_.isEmpty(); }
    const QStringList& lines() const { return lines_; }
    int files() const { return files_; }

    // "Done." alone when every file converted as asked; otherwise
    // "Done. 77 of 80 files converted; 3 need attention.",
    // "Done. 5 of 5 files converted; 4 at another bitrate." or
    // "Done. 4 of 5 files converted; 2 at another bitrate; 1 needs attention."
    QString summary() const;
    // The per-file lines, one per line.
    QString details() const { return lines_.join(QLatin1Char('\n')); }
    // The summary, a blank line and the details: the whole message as one text.
    QString closingMessage() const;

private:
    QStringList lines_;
    int files_ = 0;
    int notAsAsked_ = 0;
};

#pragma once

#include <QString>
#include <QStringList>

// The files of one batch that did not convert as asked, each with a short
// reason, and the closing message that names them.
class ConversionFailures {
public:
    void add(const QString& inputPath, const QString& reason);
    bool isEmpty() const { return lines_.isEmpty(); }
    const QStringList& lines() const { return lines_; }

    // "Done." alone when every file converted; otherwise "Done.", a blank line and
    // one line per failed file.
    QString closingMessage() const;

private:
    QStringList lines_;
};

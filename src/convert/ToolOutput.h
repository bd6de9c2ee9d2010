#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a tool wrote on its error output, kept within a fixed size however much
// it writes: the first lines (where ffmpeg describes its input) and the last
// lines (where a tool says why it stopped). Lines end at a line feed or a
// carriage return (ffmpeg rewrites its progress line with carriage returns);
// over-long lines are cut. A chatty tool costs no more memory than a quiet one.
// Detail lines (indented by four spaces or more after the "[...]" marks: the
// tags ffmpeg lists under its input, however many a file has) take at most
// HeadDetailLines of the head, so the lines after them (the input's length
// and streams) are kept.
class ToolOutput {
public:
    static constexpr int HeadLines = 40;
    static constexpr int HeadDetailLines = 8;
    static constexpr int TailLines = 40;
    static constexpr int LineChars = 400;

    // Takes the next piece of output; a line may be split across pieces.
    void append(const QByteArray& bytes);
    // Ends the last line when the output did not end with a line break.
    void finish();

    // The kept lines, in the order written: the first ones, then the last ones.
    // Blank lines are left out.
    QStringList lines() const;
    // How many lines were written but not kept (they stood between head and tail).
    qint64 droppedLines() const { return dropped_; }
    bool isEmpty() const { return head_.isEmpty(); }

private:
    void endLine();

    QStringList head_;
    int headDetails_ = 0;
    QStringList tail_; // a ring of the last lines once the head is full
    int tailStart_ = 0;
    qint64 dropped_ = 0;
    QByteArray partial_;
    bool partialCut_ = false;
};

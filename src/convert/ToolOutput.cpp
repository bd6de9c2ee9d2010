/*
 * Splits a tool's error output into lines and keeps a bounded head, with a cap on its detail
 * lines, and a ring of the last lines; lines() reads the head, then the ring oldest first.
 */
#include "convert/ToolOutput.h"

void ToolOutput::append(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            endLine();
        } else if (partial_.size() <
                   qsizetype(LineChars) * 4) { // room for UTF-8 of LineChars characters
            partial_.append(c);
        } else {
            partialCut_ = true;
        }
    }
}

void ToolOutput::finish() {
    endLine();
}

namespace {

// "[info]     TITLE : x" or "[flac @ 0x1] [info]       comment : y": after the
// marks, indented by four spaces or more.
bool isDetailLine(const QString& line) {
    qsizetype at = 0;
    while (at < line.size() && line.at(at) == QLatin1Char('[')) {
        const qsizetype end = line.indexOf(QLatin1Char(']'), at);
        if (end < 0) {
            return false;
        }
        at = end + 1;
        if (at < line.size() && line.at(at) == QLatin1Char(' ')) {
            ++at;
        }
    }
    // Each "[...]" mark and one space after it are skipped, then four spaces are needed: "[info]
    // TITLE : x" passes, "[info] Duration" does not.
    return line.mid(at, 4) == QLatin1String("    ");
}

} // namespace

void ToolOutput::endLine() {
    QString line = QString::fromUtf8(partial_);
    // Judged before trimming, because trimming removes the indent that marks a detail line.
    const bool detail = isDetailLine(line);
    line = line.trimmed();
    partial_.clear();
    const bool cut = partialCut_;
    partialCut_ = false;
    if (line.isEmpty()) {
        return;
    }
    if (cut || line.size() > LineChars) {
        line = line.left(LineChars) + QStringLiteral("...");
    }
    if (head_.size() < HeadLines) {
        if (detail && headDetails_ == HeadDetailLines) {
            ++dropped_;
            return;
        }
        headDetails_ += detail ? 1 : 0;
        head_.append(line);
        return;
    }
    if (tail_.size() < TailLines) {
        tail_.append(line);
        return;
    }
    // Once the ring is full, the oldest line is overwritten and tailStart_ moves on to the next
    // oldest; each overwritten line counts as dropped.
    tail_[tailStart_] = line;
    tailStart_ = (tailStart_ + 1) % TailLines;
    ++dropped_;
}

QStringList ToolOutput::lines() const {
    QStringList all = head_;
    for (int i = 0; i < tail_.size(); ++i) {
        all.append(tail_.at((tailStart_ + i) % tail_.size()));
    }
    return all;
}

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

void ToolOutput::endLine() {
    QString line = QString::fromUtf8(partial_).trimmed();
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
        head_.append(line);
        return;
    }
    if (tail_.size() < TailLines) {
        tail_.append(line);
        return;
    }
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

#pragma once

#include "system/FileIdentity.h"

#include <QHash>
#include <QString>

#include <optional>

// One path of a batch's item, read once: the path as given, its text made
// absolute and clean, and the file it leads to (device and inode, links of the
// folder or the file and hard links followed) when a file stood there as the
// key was made. Every rule of a batch that asks "is this the same file" asks
// it of keys, so a path is judged one way throughout its item.
class FileKey {
public:
    FileKey() = default;
    explicit FileKey(const QString& path);

    // The path as given.
    const QString& path() const { return path_; }
    bool isEmpty() const { return path_.isEmpty(); }

    // The path absolute and clean: two outputs of one batch with the same text
    // are the same file even before either is made.
    const QString& text() const { return text_; }

    // The file's device and inode; none when nothing stood there.
    const std::optional<FileIdentity>& identity() const { return identity_; }

    // One key for every path of one file: its device and inode where a file
    // is there; for a path where nothing is yet (a result not made), its
    // folder with links resolved and its name.
    const QString& key() const { return key_; }

    // True when both lead to one file (by identity, or by text when either
    // names nothing yet).
    bool sameFile(const FileKey& other) const;

private:
    QString path_;
    QString text_;
    std::optional<FileIdentity> identity_;
    QString key_;
};

// The input files of one batch. An output path that leads to any of them is
// refused: a batch never replaces a file it was asked to read.
class BatchInputs {
public:
    // Takes note of an input (an existing file by its identity, any path by
    // its text).
    void add(const FileKey& input);
    // The input the output leads to, itself or another one (through links of
    // the folder or the file, or a hard link); empty when none.
    QString namedBy(const FileKey& output) const;

private:
    QHash<FileIdentity, QString> byIdentity_;
    QHash<QString, QString> byText_;
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// What a mirror copied into its output tree besides results (folder covers),
// kept in the tree's own folder as ".tessarine-mirror": a copy is the
// mirror's to replace or remove only while it is listed here, belongs to the
// user running the program and still holds the very bytes it was written
// with. A list of another user, or one that cannot be read, lists nothing.
class MirrorManifest {
public:
    struct Copy {
        QByteArray sha256; // of the copy's bytes as written
        QByteArray from;   // the id of the picture it was made from
        int artMax = 0;    // the --art-max it was made with; 0: none
    };

    static QString fileName() { return QStringLiteral(".tessarine-mirror"); }

    // Reads the list in `root` (the mirror's output folder).
    explicit MirrorManifest(const QString& root);

    // The copy listed at `path` (absolute, below the root), or none.
    const Copy* find(const QString& path) const;
    void put(const QString& path, const Copy& copy);
    void drop(const QString& path);
    bool changed() const { return changed_; }
    // Writes the list as every result is written (a temporary file renamed
    // into place). Why it could not be written, or "".
    QString save();

    static QByteArray sha256(const QByteArray& bytes);

private:
    QString relative(const QString& path) const;

    QString root_;
    QHash<QString, Copy> copies_; // by path relative to the root
    bool changed_ = false;
    bool foreign_ = false; // the list there is another user's: it is not replaced
};

/*
 * Builds test trees and reads list items back; a QVERIFY failure returns from the helper only,
 * with the calling test already marked failed.
 */
#include "support/TreeFixture.h"

#include "filelist/FileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void makeTree(const QString& root, const QStringList& entries) {
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            QVERIFY(QDir(root).mkpath(entry));
        } else {
            // For a bare name such as "a.flac" the path is ".", so mkpath only confirms root.
            QVERIFY(QDir(root).mkpath(QFileInfo(entry).path()));
            QFile file(root + '/' + entry);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
}

QStringList listedPaths(const QTreeWidget& list) {
    QStringList paths;
    // Items are numbered from 1, so the loop runs to itemCount inclusive.
    for (int i = 1; i <= FileList::itemCount(&list); ++i) {
        paths.append(FileList::itemText(&list, i));
    }
    return paths;
}

#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;

// Builds a tree under root from relative paths: "A/" makes a folder, anything
// else a small file (its folders made as needed).
void makeTree(const QString& root, const QStringList& entries);

// The texts of a list's items, first to last.
QStringList listedPaths(const QTreeWidget& list);

#pragma once

#include "ConversionWindow.h"
#include "FileList.h"
#include "TextProgressBar.h"

#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

// The controls a batch reads and writes, without the main window: a bare list,
// a real progress bar and plain fields for the options and texts. Records every
// pointer shape it is given.
class FakeConversionWindow : public ConversionWindow {
public:
    QWidget* ownerWidget() override { return nullptr; }
    QTreeWidget* fileList() override { return &list; }
    bool option1Selected() const override { return option1; }
    bool option2Selected() const override { return option2; }
    QString outputFolderText() const override { return folderText; }
    QString bitrateText() const override {
        ++bitrateReads;
        return bitrate;
    }
    TextProgressBar* progressBar() override { return &bar; }
    int mousePointer() const override { return pointer; }
    void setMousePointer(int shape) override {
        pointer = shape;
        pointerTrail.append(shape);
    }

    void addFiles(const QStringList& paths) {
        for (const QString& path : paths) {
            FileList::AddPath(&list, path);
        }
    }

    QTreeWidget list;
    TextProgressBar bar;
    bool option1 = true;
    bool option2 = false;
    QString folderText;
    QString bitrate = QStringLiteral("128 kbps");
    mutable int bitrateReads = 0;
    int pointer = 0;
    QList<int> pointerTrail;
};

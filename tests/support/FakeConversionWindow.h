#pragma once

#include "convert/window/ConversionWindow.h"
#include "convert/window/Progress.h"
#include "system/AppError.h"

#include <QList>
#include <QStringList>

#include <functional>

// A progress bar without a widget: shows the value the real bar shows, and
// records every text it shows, in order.
class RecordingProgress : public Progress {
public:
    void setBarValue(double value) override {
        const int next = shownValue(value);
        if (next != value_) {
            value_ = next;
            values.append(next);
        }
    }
    int barValue() const override { return value_; }
    void setBarText(const QString& text) override {
        if (text == text_) {
            return;
        }
        text_ = text;
        texts.append(text);
        if (onText) {
            onText(text);
        }
    }
    QString barText() const override { return text_; }

    QList<int> values; // every change of the value, in order
    QStringList texts; // every change of the text, in order
    std::function<void(const QString&)> onText;

private:
    int value_ = 0;
    QString text_ = QStringLiteral("Progress Bar");
};

// The controls a batch reads and writes, without the main window: a list of
// paths, a recording progress bar and plain fields for the options and texts.
// Records every pointer shape it is given.
class FakeConversionWindow : public ConversionWindow {
public:
    QWidget* ownerWidget() override { return nullptr; }
    int itemCount() const override { return static_cast<int>(items.size()); }
    QString itemText(int position) const override {
        if (position < 1 || position > items.size()) {
            throw AppError(ErrNo::SubscriptOutOfRange);
        }
        return items.at(position - 1);
    }
    bool option1Selected() const override { return option1; }
    bool option2Selected() const override { return option2; }
    QString outputFolderText() const override { return folderText; }
    QString bitrateText() const override {
        ++bitrateReads;
        return bitrate;
    }
    Progress& progress() override { return bar; }
    int mousePointer() const override { return pointer; }
    void setMousePointer(int shape) override {
        pointer = shape;
        pointerTrail.append(shape);
    }

    void addFiles(const QStringList& paths) { items.append(paths); }

    QStringList items;
    RecordingProgress bar;
    bool option1 = true;
    bool option2 = false;
    QString folderText;
    QString bitrate = QStringLiteral("128 kbps");
    mutable int bitrateReads = 0;
    int pointer = 0;
    QList<int> pointerTrail;
};

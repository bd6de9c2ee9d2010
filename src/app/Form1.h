#pragma once

#include "app/SkinFramework.h"
#include "convert/window/ConversionBatch.h"
#include "convert/window/ConversionWindow.h"
#include "filelist/ListWindow.h"

#include <QCursor>
#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class FileListView;
class QTreeWidget;
class TextProgressBar;

// The main window: every control the user works with, the start-up sequence,
// the pointer scheme and the handlers that store the user's choices as they
// change. Each handler is a thin call into the subsystem that owns the work.
class Form1 : public QWidget, public ConversionWindow, public ListWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence (lines 100 to 184), run once before the window shows.
    void Form_Load();

    // Takes files and folders into the list exactly as a drop of them would.
    void takePaths(const QStringList& paths);

    // What closing the window does; the program ends at once. Tests replace it.
    void setUnloadAction(std::function<void()> action) { unloadAction_ = std::move(action); }

    // Pointer scheme: 0 arrow, 99 hand, 11 busy, one shape for the whole window.
    int mousePointer() const override { return mousePointer_; }
    void setMousePointer(int shape) override;

    // ConversionWindow and ListWindow.
    QWidget* ownerWidget() override { return this; }
    QTreeWidget* fileList() override;
    int itemCount() const override;
    QString itemText(int position) const override;
    bool option1Selected() const override;
    bool option2Selected() const override;
    QString outputFolderText() const override;
    QString bitrateText() const override;
    Progress& progress() override;
    void setOutputFolderText(const QString& text) override;

    // The controls, named as the window was designed.
    FileListView* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr; // "Add FLAC File(s)"
    QPushButton* PushButton2 = nullptr; // "Start Converting"
    QPushButton* PushButton3 = nullptr; // "Add All FLAC File(s) In Folder"
    QPushButton* PushButton4 = nullptr; // "Clear List"
    QPushButton* PushButton5 = nullptr; // "Load Sample/Example Files"
    QPushButton* PushButton7 = nullptr; // "..." (browse for the output folder)
    QGroupBox* Frame1 = nullptr;        // "Save Option"
    QGroupBox* Frame2 = nullptr;        // "KBPS"
    QGroupBox* Frame3 = nullptr;        // the output folder box and its browse button
    QComboBox* Combo1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLineEdit* Text1 = nullptr;
    TextProgressBar* ProgressBar1 = nullptr;
    SkinFramework SkinFramework1;

    // The hand pointer picture from "HAND-M.CUR", when it was loaded.
    const std::optional<QCursor>& handPointerPicture() const { return handPicture_; }

    // The texts of the bitrate box, best quality first.
    static const QStringList BitrateTexts;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void LoadSkin();
    void OccasionalHomePageVisit();
    void setOptionValue(QRadioButton* option, bool value);
    void applyPointerRule(QWidget* under);
    QCursor cursorFor(int shape) const;

    // Persistence handlers.
    void Combo1_Change();
    void Combo1_Click();
    void OptionClick();
    void Text1_Change();

    // Button handlers: each calls the subsystem that owns the work.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton7_Click();

    ConversionBatch conversionBatch_;
    int mousePointer_ = 0;
    std::optional<QCursor> handPicture_;
    // The pointer rule of each control that has one: the shape it sets on hover.
    QHash<QWidget*, int> hoverShape_;
    std::function<void()> unloadAction_;
};

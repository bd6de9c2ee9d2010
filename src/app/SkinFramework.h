#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// `SkinFramework1`: an invisible component that restyles the main window from a
// skin file. A skin file is a Qt style sheet. Start-up drives it in a fixed
// order: load, set option bit 0, set both switches, apply to the window.
class SkinFramework {
public:
    // Option bit 0: repaint the window at once when the skin is applied.
    static constexpr int OptionRepolish = 0x1;

    // Reads the skin file; the second argument names a section of it (empty: all).
    bool loadSkin(const QString& path, const QString& section);

    int options() const { return options_; }
    void setOptions(int options);

    // Switch one: the skin is in force. Switch two: message boxes and dialogs
    // opened from the window take it too.
    void setEnabled(bool on);
    void setApplyToDialogs(bool on);

    // Applies the loaded skin to a window.
    void applyWindow(QWidget* window);

    const QString& styleSheet() const { return styleSheet_; }
    // The calls made, in order, for anyone who needs to check the sequence.
    const QStringList& calls() const { return calls_; }

private:
    QString styleSheet_;
    int options_ = 0;
    bool enabled_ = false;
    bool applyToDialogs_ = false;
    QStringList calls_;
};

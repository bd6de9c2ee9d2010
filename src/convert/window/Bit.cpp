#include "convert/window/Bit.h"

#include "common/ErrorTrap.h"
#include "convert/window/ConversionWindow.h"
#include "convert/window/Shell32.h"
#include "system/AppError.h"
#include "system/MainModule.h"
#include "system/PendingFile.h"

#include <QStringList>

#include <limits>

namespace Bit {

namespace {
const QString Location = QStringLiteral("in Marrowby2021/08/31.Bit.changeKBPS ");
} // namespace

QString baseName(const QString& mp3Path) {
    QStringList pieces = Main::FileNamePart(mp3Path).split(QLatin1Char('.'));
    pieces.removeLast();
    return pieces.join(QLatin1Char('.'));
}

QString intermediatePath(const QString& folder, const QString& mp3Path,
                         const QString& bitrateText) {
    // The bitrate box accepts typed text: a separator in it must not lead the
    // intermediate file (which is deleted before and after LAME) out of the folder.
    QString namePart = bitrateText;
    namePart.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder + QLatin1Char('/') + baseName(mp3Path) + QLatin1Char('_') + namePart +
           QStringLiteral(".mp3");
}

QStringList lameArguments(int kbps, const QString& mp3Path, const QString& intermediate) {
    return {QStringLiteral("-h"), QStringLiteral("-m"),  QStringLiteral("s"),
            QStringLiteral("-b"), QString::number(kbps), mp3Path,
            intermediate};
}

QString whyNotChanged(const QString& bitrateText) {
    QString plain = QStringLiteral("the bitrate could not be changed");
    try {
        ParseKbps(bitrateText);
        return plain;
    } catch (const AppError&) {
    }
    QString numberPart = bitrateText;
    numberPart.remove(QStringLiteral("kbps"), Qt::CaseInsensitive);
    QString number = numberPart.trimmed();
    try {
        number = QString::number(leadingNumber(number), 'g', 12);
    } catch (const AppError&) {
        // Too large even to read: the text as typed.
    }
    return plain + QStringLiteral(" (%1 kbps does not fit: the bitrate step takes numbers from "
                                  "%2 to %3, and MP3 bitrates go up to 320 kbps)")
                       .arg(number)
                       .arg(std::numeric_limits<qint16>::min())
                       .arg(std::numeric_limits<qint16>::max());
}

bool changeKBPS(const QString& mp3Path, const QString& lame, ConversionWindow& window, int cycleMs,
                ToolOutput* errors) {
    ErrorTrap trap(window.ownerWidget(), Location);
    QString tool;
    QString input;
    QString intermediate;
    QStringList arguments;
    int exitCode = -1;
    bool replaced = false;

    trap.step(100, [&] { tool = lame; });
    trap.step(102, [&] { input = mp3Path; });
    // The base name, the bitrate number and the intermediate path all come from one
    // reading of the bitrate text, so a change of the choice while LAME runs cannot
    // make the step look for a file that LAME did not write.
    trap.step(118, [&] {
        const QString bitrateText = window.bitrateText();
        const int kbps = ParseKbps(bitrateText);
        QString folder = Main::FolderPart(input);
        folder = folder.isEmpty() ? QStringLiteral(".") : folder.left(folder.size() - 1);
        intermediate = intermediatePath(folder, input, bitrateText);
        arguments = lameArguments(kbps, input, intermediate);
    });
    if (arguments.isEmpty()) {
        // Line 118 failed (a bitrate number beyond -32768..32767 overflows) and was
        // reported: there is no command to run. A text without a number is not
        // this case: it reads as 0 and LAME picks its own rate.
        return false;
    }
    // An old file of that name must not pass for this run's result.
    trap.step(120, [&] { Main::DeleteFileQuietly(intermediate); });
    trap.step(122, [&] {
        exitCode = Shell32::RunAndWait(tool, arguments, &window.progress(), cycleMs, errors);
    });
    if (Runner::applicationIsQuitting()) {
        return false; // LAME was stopped; the batch's work folder goes with the program
    }
    if (!trap.exitTest(124, [&] { return exitCode != 0 || !Main::PathExists(intermediate); })) {
        // One rename in the scratch folder: the MP3 is ffmpeg's or LAME's whole file.
        trap.step(126, [&] {
            renameOver(intermediate, input);
            replaced = true;
        });
    }
    trap.step(132, [&] { Main::DeleteFileQuietly(intermediate); });
    return replaced;
}

} // namespace Bit

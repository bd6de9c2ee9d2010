// Writes the program's pictures into the program folder at build time:
// "HAND-M.CUR", "drag.ico" and the icon in the usual theme sizes.
#include "app/Artwork.h"
#include "app/CursorFile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Returns false, after naming the path on standard error, when the file cannot be opened or fewer
// bytes than given were written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Set before QGuiApplication is built, so the images can be painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, because QGuiApplication removes Qt's own options
    // from argv; argc then counts only the program name and the two folders.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_artwork <program folder> <icon folder>\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString iconFolder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(programFolder);
    QDir().mkpath(iconFolder);

    bool ok = writeFile(programFolder + "/HAND-M.CUR",
                        CursorFile::encodeCursor(Artwork::handPointer(), Artwork::HandHotSpot));
    // Each write's result is and-ed with ok on the right, so one failed write does not skip the
    // others, yet any failure still makes the exit status 1.
    ok = writeFile(programFolder + "/drag.ico", CursorFile::encodeIcon(Artwork::dragPointer())) &&
         ok;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Writes seven PNG files; for example, size 48 gives iconFolder/tessarine-48.png.
        const QString path = QString("%1/tessarine-%2.png").arg(iconFolder).arg(size);
        ok = Artwork::programIcon(size).save(path, "PNG") && ok;
    }
    return ok ? 0 : 1;
}

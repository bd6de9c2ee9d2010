// Where the results of a batch without a window go, which inputs are refused,
// and what the console shows.
#include "app/ConsoleOutput.h"
#include "common/TextCells.h"
#include "convert/FatNames.h"
#include "convert/parallel/HeadlessPlan.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>

#include <unistd.h>

namespace {

// The C library's own count of terminal cells, a reader independent of the
// program's table.
int libcCells(const QString& text) {
    // wcswidth counts cells according to LC_CTYPE, so a UTF-8 locale is set first; without it any
    // character outside ASCII would not count as printable. The call changes the locale for the
    // whole test process.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Where wchar_t holds 32 bits, as on Linux, each code point becomes one wide character, so a
    // surrogate pair in the QString reaches wcswidth as a single character.
    const std::wstring wide = text.toStdWString();
    // wcswidth returns -1 when any character in the text is not printable, and the sum of the
    // cells otherwise.
    return ::wcswidth(wide.c_str(), wide.size());
}

} // namespace

using HeadlessPlan::Destination;
using HeadlessPlan::Source;

// A Qt Test object: QTest runs its private slots in the order they are declared, and each slot
// that has a matching _data slot runs once per row of the table that slot fills.
class TestHeadlessPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outputPath_data();
    void outputPath();
    void refusals_data();
    void refusals();
    // This case and tagsNotKeptAreListed have no _data table, so each runs once.
    void fileBehindAClosedFolderIsNamed();
    void fatNames_data();
    void fatNames();
    void resultNamesMeet_data();
    void resultNamesMeet();
    void liveLineFitsTheTerminal_data();
    void liveLineFitsTheTerminal();
    void walkCountOnTerminalOnly_data();
    void walkCountOnTerminalOnly();
    void textCells_data();
    void textCells();
    void liveLineInCells_data();
    void liveLineInCells();
    void namesEscaped_data();
    void namesEscaped();
    void namesEscapedInEveryLine_data();
    void namesEscapedInEveryLine();
    void summary_data();
    void summary();
    void mirrorSummary_data();
    void mirrorSummary();
    void tagsNotKeptAreListed();
    void quietSaysNothingWhenClean_data();
    void quietSaysNothingWhenClean();
};

// Each row gives a source path, the folder it was found under (empty when the file was named
// directly), the mode, the expected output path, the --relative-to folder, whether FAT names are
// asked, and the output folder.
void TestHeadlessPlan::outputPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("mode"); // folder, tree, beside
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("relativeTo");
    QTest::addColumn<bool>("fat");
    QTest::addColumn<QString>("folder"); // the output folder
    // In folder mode only the file's own name goes into the output folder, with .flac replaced by
    // .mp3.
    QTest::newRow("file into the folder") << "/m/Lib/A/x.flac"
                                          << "/m/Lib"
                                          << "folder"
                                          << "/o/x.mp3"
                                          << "" << false << "/o";
    // Beside puts the result in the source's own folder and ignores the output folder.
    QTest::newRow("beside") << "/m/Lib/A/x.flac"
                            << "/m/Lib"
                            << "beside"
                            << "/m/Lib/A/x.mp3"
                            << "" << false << "/o";
    // Tree keeps the last name of the walked folder ("Lib") as a folder under /o, then the path
    // below it.
    QTest::newRow("tree: the folder's own file") << "/m/Lib/x.flac"
                                                 << "/m/Lib"
                                                 << "tree"
                                                 << "/o/Lib/x.mp3"
                                                 << "" << false << "/o";
    // Only the last ending is replaced, so "x.y.flac" becomes "x.y.mp3", and both folders below
    // the root are kept.
    QTest::newRow("tree: two levels down") << "/m/Lib/A/B/x.y.flac"
                                           << "/m/Lib"
                                           << "tree"
                                           << "/o/Lib/A/B/x.y.mp3"
                                           << "" << false << "/o";
    // A trailing slash on the walked folder must not produce an empty last name; "Lib" is still
    // kept.
    QTest::newRow("tree: folder named with a trailing /") << "/m/Lib/A/x.flac"
                                                          << "/m/Lib/"
                                                          << "tree"
                                                          << "/o/Lib/A/x.mp3"
                                                          << "" << false << "/o";
    // With no walked folder there is no tree to keep, so the result goes straight into the output
    // folder even in tree mode.
    QTest::newRow("tree: a file named as such") << "/m/Lib/A/x.flac"
                                                << ""
                                                << "tree"
                                                << "/o/x.mp3"
                                                << "" << false << "/o";
    // The root folder "/" has no name of its own, so only "A" below it is kept.
    QTest::newRow("tree: the root folder") << "/A/x.flac"
                                           << "/"
                                           << "tree"
                                           << "/o/A/x.mp3"
                                           << "" << false << "/o";
    // A source without an ending gets ".mp3" appended rather than replacing anything.
    QTest::newRow("no extension") << "/m/song"
                                  << ""
                                  << "folder"
                                  << "/o/song.mp3"
                                  << "" << false << "/o";
    // --relative-to ROOT: the source's folders below ROOT, however it was found.
    QTest::newRow("relative-to: a file named as such") << "/m/Lib/A/B/x.flac"
                                                       << ""
                                                       << "folder"
                                                       << "/o/A/B/x.mp3"
                                                       << "/m/Lib" << false << "/o";
    // --relative-to wins over the walked folder: walking from /m/Lib/A alone would keep only "B",
    // but measured from /m/Lib the result keeps "A/B".
    QTest::newRow("relative-to: a file found in a walked folder") << "/m/Lib/A/B/x.flac"
                                                                  << "/m/Lib/A"
                                                                  << "folder"
                                                                  << "/o/A/B/x.mp3"
                                                                  << "/m/Lib" << false << "/o";
    // A file directly in ROOT has no folders below ROOT, so it lands in the output folder itself.
    QTest::newRow("relative-to: ROOT's own file") << "/m/Lib/x.flac"
                                                  << ""
                                                  << "folder"
                                                  << "/o/x.mp3"
                                                  << "/m/Lib" << false << "/o";
    // Both paths are cleaned before they are compared: "/m/Other/../Lib/" becomes "/m/Lib", and
    // "/m/Lib/./A//x.flac" becomes "/m/Lib/A/x.flac", leaving "A".
    QTest::newRow("relative-to: paths compared clean") << "/m/Lib/./A//x.flac"
                                                       << ""
                                                       << "folder"
                                                       << "/o/A/x.mp3"
                                                       << "/m/Other/../Lib/" << false << "/o";
    // With ROOT "/", every folder of the source, "m/Lib", is kept below the output folder.
    QTest::newRow("relative-to: the root folder /") << "/m/Lib/x.flac"
                                                    << ""
                                                    << "folder"
                                                    << "/o/m/Lib/x.mp3"
                                                    << "/" << false << "/o";
    // An empty expected path means outputPath returns an empty string, so the source has no place.
    QTest::newRow("relative-to: outside ROOT has no place") << "/m/Other/x.flac"
                                                            << ""
                                                            << "folder"
                                                            << ""
                                                            << "/m/Lib" << false << "/o";
    // ROOT is compared by whole path components: "/m/Library" begins with the text "/m/Lib" but is
    // not below it.
    QTest::newRow("relative-to: a sibling whose name begins as ROOT's has no place")
        << "/m/Library/x.flac"
        << ""
        << "folder"
        << ""
        << "/m/Lib" << false << "/o";
    // A source in ROOT's parent folder is not below ROOT either.
    QTest::newRow("relative-to: above ROOT has no place") << "/m/x.flac"
                                                          << ""
                                                          << "folder"
                                                          << ""
                                                          << "/m/Lib" << false << "/o";
    // --names fat: every name below the output folder, not the folder itself.
    QTest::newRow("fat: the file's name") << "/m/Lib/What?.flac"
                                          << ""
                                          << "folder"
                                          << "/o:x/What_.mp3"
                                          << "" << true << "/o:x";
    // The walked folder's own name ("AC:DC" to "AC_DC") and each name below it are made FAT-safe,
    // while the output folder "/o:x" keeps its colon.
    QTest::newRow("fat: tree, the root's name and the folders below")
        << "/m/AC:DC/Live <1>/Hell?.flac"
        << "/m/AC:DC"
        << "tree"
        << "/o:x/AC_DC/Live _1_/Hell_.mp3"
        << "" << true << "/o:x";
    // A folder's trailing dots and spaces are stripped: "Vol. 2. . " becomes "Vol. 2".
    QTest::newRow("fat: a folder's trailing dots and spaces") << "/m/Lib/Vol. 2. . /x.flac"
                                                              << "/m/Lib"
                                                              << "tree"
                                                              << "/o/Lib/Vol. 2/x.mp3"
                                                              << "" << true << "/o";
    // Below ROOT, "Who|What" becomes "Who_What", and the backslash in the file name is replaced as
    // well.
    QTest::newRow("fat: relative-to, the folders below ROOT") << "/m/Lib/Who|What/x\\y.flac"
                                                              << ""
                                                              << "folder"
                                                              << "/o/Who_What/x_y.mp3"
                                                              << "/m/Lib" << true << "/o";
    // Beside writes next to the source, so its folder and name are kept even with FAT names asked;
    // only the ending changes.
    QTest::newRow("fat: beside keeps the source's folder and name") << "/m/a?/x?.flac"
                                                                    << ""
                                                                    << "beside"
                                                                    << "/m/a?/x?.mp3"
                                                                    << "" << true << "/o";
    // With fat off, the same characters that the FAT rows replace pass through unchanged.
    QTest::newRow("no fat: names as they are") << "/m/AC:DC/Hell?.flac"
                                               << "/m/AC:DC"
                                               << "tree"
                                               << "/o/AC:DC/Hell?.mp3"
                                               << "" << false << "/o";
}

// Turns the row's mode string into the two flags; "folder" sets neither of them.
void TestHeadlessPlan::outputPath() {
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    QFETCH(QString, relativeTo);
    QFETCH(bool, fat);
    QFETCH(QString, folder);
    Destination destination;
    destination.beside = mode == "beside";
    destination.folder = folder;
    destination.keepTree = mode == "tree";
    destination.relativeTo = relativeTo;
    destination.fatNames = fat;
    // The walked folder goes into the Source together with the path, because tree mode measures
    // from it.
    QCOMPARE(HeadlessPlan::outputPath(Source{path, root}, destination), expected);
}

// Each row: input names (relative to a folder holding a.flac, b/a.flac, c.mp3,
// c.flac, a link "link.flac" to a.flac and a hard link "hard.flac" to it),
// beside or into one folder; the items expected, "name=reason-start" for a
// refusal ("%ROOT%" stands for that folder).
void TestHeadlessPlan::refusals_data() {
    // Each expected entry is either a bare name, for an item that is taken, or "name=reason",
    // which the test splits at the first '='.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QStringList>("expected");
    // The four spellings (plain, "./", a symbolic link and "b/..") all reach one file, so only the
    // first stays as an item; the others are dropped, not listed as refusals.
    QTest::newRow("the same file three ways is taken once")
        << QStringList{"a.flac", "./a.flac", "link.flac", "b/../a.flac"} << false
        << QStringList{"a.flac"};
    // A hard link is one file under a second name, so the identity check must go beyond the path
    // text.
    QTest::newRow("a file and a hard link to it are one file")
        << QStringList{"a.flac", "hard.flac"} << false << QStringList{"a.flac"};
    // In folder mode both sources would produce out/a.mp3, so the later one is refused with a
    // reason that starts with that result's path.
    QTest::newRow("two sources, one result: the first is converted")
        << QStringList{"a.flac", "b/a.flac"} << false
        << QStringList{"a.flac", "b/a.flac=out/a.mp3 is also the result of"};
    // Beside mode: c.mp3's own result would be c.mp3, and c.flac's result would overwrite the
    // input c.mp3, so both are refused.
    QTest::newRow("a result that is another input")
        << QStringList{"c.mp3", "c.flac"} << true
        << QStringList{"c.mp3=the output would replace the input file itself",
                       "c.flac=the output would replace %ROOT%/c.mp3, an input of this batch"};
    // A missing file is refused with a reason and does not stop the next input from being taken.
    QTest::newRow("missing") << QStringList{"gone.flac", "a.flac"} << false
                             << QStringList{"gone.flac=the file is missing", "a.flac"};
}

// Builds a fresh folder for each row; QTemporaryDir removes it when the function returns.
void TestHeadlessPlan::refusals() {
    QFETCH(QStringList, inputs);
    QFETCH(bool, beside);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("b"));
    QVERIFY(QDir(root).mkpath("out"));
    // Each file holds one byte, so none of them is empty.
    for (const char* name : {"a.flac", "b/a.flac", "c.mp3", "c.flac"}) {
        QFile file(root + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // QFile::link makes a symbolic link.
    QVERIFY(QFile::link(root + "/a.flac", root + "/link.flac"));
    // POSIX link() makes the hard link; encodeName gives the path in the local 8-bit encoding that
    // the call expects.
    QVERIFY(::link(QFile::encodeName(root + "/a.flac").constData(),
                   QFile::encodeName(root + "/hard.flac").constData()) == 0);
    QList<Source> sources;
    for (const QString& input : inputs) {
        // An empty walked folder marks each input as named directly.
        sources.append({root + "/" + input, QString()});
    }
    Destination destination;
    destination.beside = beside;
    destination.folder = root + "/out";
    const QList<HeadlessItem> items = HeadlessPlan::items(sources, destination);
    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        // section('=', 1) keeps everything after the first '=', so a reason that contains '='
        // stays whole.
        const QString name = expected.at(i).section('=', 0, 0);
        const QString reason = expected.at(i).section('=', 1);
        QCOMPARE(items.at(i).input, root + "/" + name);
        // An empty reason means the item must not be refused; otherwise the refusal must start
        // with the reason once "out/" and "%ROOT%" are expanded to the temporary folder.
        QVERIFY2(reason.isEmpty()
                     ? items.at(i).refusal.isEmpty()
                     : items.at(i).refusal.startsWith(
                           QString(reason).replace("out/", root + "/out/").replace("%ROOT%", root)),
                 qPrintable(items.at(i).refusal));
    }
}

// A file in a folder this user may not search is there, but out of reach: the
// refusal says so, where a file that is not there is missing. Root searches
// every folder, so the case runs as another user.
void TestHeadlessPlan::fileBehindAClosedFolderIsNamed() {
    // Root passes any permission check, so a closed folder would not close anything. The case is
    // run again as another user and this run passes or skips on what that run reports.
    if (OtherUser::runningAsRoot()) {
        const QString testCase = QStringLiteral("fileBehindAClosedFolderIsNamed");
        const OtherUser::Run run = OtherUser::runCase("tessarine-plan-test", testCase);
        // If the other user's run could not be made, the case is skipped rather than failed.
        if (!run.ran) {
            QSKIP(qPrintable(run.whyNot));
        }
        QVERIFY2(run.passed(testCase), qPrintable(run.output));
        // Returns so the root process does not run the body itself.
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString closed = dir.path() + "/closed";
    QVERIFY(QDir().mkpath(closed));
    QFile file(closed + "/a.flac");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Removing every permission, including search (x), makes closed/a.flac unreachable: looking it
    // up fails for lack of permission, not because it is absent.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));
    Destination destination;
    destination.folder = dir.path() + "/out";
    const QList<HeadlessItem> items = HeadlessPlan::items(
        {{closed + "/a.flac", QString()}, {dir.path() + "/gone.flac", QString()}}, destination);
    // Restores the owner's permissions before any comparison, so QTemporaryDir can still remove
    // the folder when a comparison fails and returns early.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
    // A closed folder must not stop the batch: the missing file after it is still planned.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).refusal,
             QString("no permission to reach it: a folder on its way is closed to this user"));
    QCOMPARE(items.at(1).refusal, QString("the file is missing"));
}

// One name as a FAT or exFAT file system takes it: the stem and the ending
// given, the name expected.
void TestHeadlessPlan::fatNames_data() {
    // An empty ending marks a folder name, whose trailing dots and spaces are stripped. A file
    // name keeps its stem as given.
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("expected");
    // Parentheses, brackets, commas and spaces are all allowed and stay.
    QTest::newRow("a name already fine") << "01 Overture (Live) [2019], part 1"
                                         << ".mp3"
                                         << "01 Overture (Live) [2019], part 1.mp3";
    // Each character that FAT refuses becomes one '_'.
    QTest::newRow("quote") << "a\"b"
                           << ".mp3"
                           << "a_b.mp3";
    QTest::newRow("star") << "a*b"
                          << ".mp3"
                          << "a_b.mp3";
    QTest::newRow("slash") << "a/b"
                           << ".mp3"
                           << "a_b.mp3";
    QTest::newRow("colon") << "a:b"
                           << ".mp3"
                           << "a_b.mp3";
    QTest::newRow("less than") << "a<b"
                               << ".mp3"
                               << "a_b.mp3";
    QTest::newRow("greater than") << "a>b"
                                  << ".mp3"
                                  << "a_b.mp3";
    QTest::newRow("question mark") << "a?b"
                                   << ".mp3"
                                   << "a_b.mp3";
    QTest::newRow("backslash") << "a\\b"
                               << ".mp3"
                               << "a_b.mp3";
    QTest::newRow("bar") << "a|b"
                         << ".mp3"
                         << "a_b.mp3";
    // The NUL is built with QChar(0), because a string literal would end at it.
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                         << ".mp3"
                         << "a_b.mp3";
    // Each control character is replaced on its own, so two controls give two underscores.
    QTest::newRow("tab and newline") << "a\tb\nc"
                                     << ".mp3"
                                     << "a_b_c.mp3";
    // U+001F, the last C0 control, is still replaced.
    QTest::newRow("unit separator U+001F") << QString("a") + QChar(0x1f) + "b"
                                           << ".mp3"
                                           << "a_b.mp3";
    // Space and DEL (0x7F) are not among the replaced characters.
    QTest::newRow("space U+0020 and DEL stay") << "a b\x7f"
                                               << ".mp3"
                                               << "a b\x7f.mp3";
    // Characters outside ASCII, surrogate pairs included, are kept as they are.
    QTest::newRow("accents, Japanese and emoji stay")
        << QString::fromUtf8("Café 夜に駆ける \U0001F3B5") << ".mp3"
        << QString::fromUtf8("Café 夜に駆ける \U0001F3B5.mp3");
    // Dots and spaces are stripped from the end repeatedly until neither is left: "Vol. 2. . "
    // becomes "Vol. 2".
    QTest::newRow("folder: trailing dots and spaces go") << "Vol. 2. . "
                                                         << ""
                                                         << "Vol. 2";
    // Only the end is stripped; a leading space and dot stay.
    QTest::newRow("folder: leading ones stay") << " .hidden"
                                               << ""
                                               << " .hidden";
    // With an ending given, the stem's trailing dots are not stripped, so "Hm..." plus ".mp3"
    // gives four dots in a row.
    QTest::newRow("file: the stem's dots before the ending stay") << "Hm..."
                                                                  << ".mp3"
                                                                  << "Hm....mp3";
    // A folder name that is nothing but dots is empty once stripped, and an empty name becomes
    // "_".
    QTest::newRow("folder: only dots becomes _") << "..."
                                                 << ""
                                                 << "_";
    QTest::newRow("folder: empty becomes _") << ""
                                             << ""
                                             << "_";
    // The limit is 255 UTF-16 units: 251 plus the 4 of ".mp3" makes exactly 255.
    QTest::newRow("255 units fit whole")
        << QString(251, 'a') << ".mp3" << QString(251, 'a') + ".mp3";
    // With 300 plus 4 units, the stem is cut to 255 - 4 = 251 so the ending survives.
    QTest::newRow("256 units: the stem is cut, the ending kept")
        << QString(300, 'a') << ".mp3" << QString(251, 'a') + ".mp3";
    // " (2).mp3" is 8 units and is kept whole, so the stem is cut to 255 - 8 = 247.
    QTest::newRow("a numbered ending is kept whole")
        << QString(300, 'a') << " (2).mp3" << QString(247, 'a') + " (2).mp3";
    // 250 units plus the 2 of the pair plus 4 would make 256. The cut may not fall between the
    // pair's two halves, so the whole pair goes and 250 are left.
    QTest::newRow("a surrogate pair at the edge goes whole")
        << QString(250, 'a') + QString::fromUtf8("\U0001F3B5") + "tail"
        << ".mp3" << QString(250, 'a') + ".mp3";
    // 249 plus 2 plus 4 is exactly 255, so the pair stays and only "tail" is cut.
    QTest::newRow("a surrogate pair just inside stays")
        << QString(249, 'a') + QString::fromUtf8("\U0001F3B5") + "tail"
        << ".mp3" << QString(249, 'a') + QString::fromUtf8("\U0001F3B5") + ".mp3";
    // 254 'a' plus "  b" is cut to 255 units, leaving 254 'a' and one space. The stripping runs
    // after the cut and removes that space.
    QTest::newRow("folder: cut at 255, then its trailing spaces go") << QString(254, 'a') + "  b"
                                                                     << "" << QString(254, 'a');
}

// FatNames::name joins the cleaned stem and the ending, cutting the stem to fit.
void TestHeadlessPlan::fatNames() {
    QFETCH(QString, stem);
    QFETCH(QString, ending);
    QFETCH(QString, expected);
    QCOMPARE(FatNames::name(stem, ending), expected);
}

// Sources whose results would meet at one name. Each row: the files made (in
// a fresh folder) and given in that order, whether --names fat is asked, the
// results expected below the output folder ("!" and the start of a refusal
// instead), and what is said with each (%ROOT% for the folder).
void TestHeadlessPlan::resultNamesMeet_data() {
    // The rows all use folder mode, so sources from different folders can still meet in the one
    // output folder.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("fat");
    QTest::addColumn<QString>("relativeTo"); // below the folder; "" for none
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("present"); // files already in the output folder
    // With FAT names, "a?" becomes "a_" and meets a_.flac's result; the later source is numbered "
    // (2)", and its note names the first claimant.
    QTest::newRow("a refused character meets its stand-in")
        << QStringList{"a?.flac", "a_.flac"} << true << "" << QStringList{"a_.mp3", "a_ (2).mp3"}
        << QStringList{"", "named 'a_ (2).mp3': 'a_.mp3' is the result of %ROOT%/a?.flac"}
        << QStringList{};
    // With FAT names, names that differ only in case are treated as the same name; the later one
    // keeps its own case and takes " (2)".
    QTest::newRow("names that differ only in case")
        << QStringList{"A.flac", "a.flac"} << true << "" << QStringList{"A.mp3", "a (2).mp3"}
        << QStringList{"", "named 'a (2).mp3': 'A.mp3' is the result of %ROOT%/A.flac"}
        << QStringList{};
    // The case comparison covers letters beyond ASCII: "ÉTÉ" and "été" meet.
    QTest::newRow("case-folded beyond ASCII")
        << QStringList{QString::fromUtf8("ÉTÉ.flac"), QString::fromUtf8("été.flac")} << true << ""
        << QStringList{QString::fromUtf8("ÉTÉ.mp3"), QString::fromUtf8("été (2).mp3")}
        << QStringList{"", QString::fromUtf8("named 'été (2).mp3': 'ÉTÉ.mp3' is the result of "
                                             "%ROOT%/ÉTÉ.flac")}
        << QStringList{};
    // b/X.flac's result would also be X.mp3, so it takes the next free number, (3); its note still
    // names the first claimant, X.mp3.
    QTest::newRow("a third takes the next number")
        << QStringList{"X.flac", "x.flac", "b/X.flac"} << true << ""
        << QStringList{"X.mp3", "x (2).mp3", "X (3).mp3"}
        << QStringList{"", "named 'x (2).mp3': 'X.mp3' is the result of %ROOT%/X.flac",
                       "named 'X (3).mp3': 'X.mp3' is the result of %ROOT%/X.flac"}
        << QStringList{};
    // "s (2).flac" gives "s (2).mp3", which meets the already numbered "S (2).mp3". The number is
    // appended to its own stem, "s (2) (2).mp3", rather than raised to (3), and the note names the
    // name it met.
    QTest::newRow("a numbered name already taken")
        << QStringList{"s.flac", "S.flac", "s (2).flac"} << true << ""
        << QStringList{"s.mp3", "S (2).mp3", "s (2) (2).mp3"}
        << QStringList{"", "named 'S (2).mp3': 's.mp3' is the result of %ROOT%/s.flac",
                       "named 's (2) (2).mp3': 'S (2).mp3' is the result of %ROOT%/S.flac"}
        << QStringList{};
    // Without FAT names, case differences are different names, so no numbering and no notes.
    QTest::newRow("without fat names: case differs, both keep their names")
        << QStringList{"A.flac", "a.flac"} << false << "" << QStringList{"A.mp3", "a.mp3"}
        << QStringList{"", ""} << QStringList{};
    // Without FAT names, an exact meeting is not numbered: the later source is refused, as in
    // refusals.
    QTest::newRow("without fat names: the earlier wins")
        << QStringList{"a.flac", "b/a.flac"} << false << ""
        << QStringList{"a.mp3", "!%ROOT%/out/a.mp3 is also the result of %ROOT%/a.flac"}
        << QStringList{"", ""} << QStringList{};
    // Folder mode drops the sources' folders, so b/ and c/ meet under the FAT case rule.
    QTest::newRow("sources in two folders, results in one")
        << QStringList{"b/a.flac", "c/A.flac"} << true << "" << QStringList{"a.mp3", "A (2).mp3"}
        << QStringList{"", "named 'A (2).mp3': 'a.mp3' is the result of %ROOT%/b/a.flac"}
        << QStringList{};
    // "." makes ROOT the temporary folder itself, so b/ and c/ are kept in the results and never
    // meet.
    QTest::newRow("relative-to: results in two folders never meet")
        << QStringList{"b/a.flac", "c/A.flac"} << true << "." << QStringList{"b/a.mp3", "c/A.mp3"}
        << QStringList{"", ""} << QStringList{};
    // With ROOT b, both c/A.flac and d.flac lie outside it and are refused with the same reason.
    QTest::newRow("relative-to: a source outside ROOT is refused")
        << QStringList{"b/a.flac", "c/A.flac", "d.flac"} << true << "b"
        << QStringList{"a.mp3", "!not below the --relative-to folder %ROOT%/b",
                       "!not below the --relative-to folder %ROOT%/b"}
        << QStringList{"", "", ""} << QStringList{};
    // Files already in the output folder do not push the numbering further: the same inputs reach
    // the same names as a first run would.
    QTest::newRow("results already there: the numbering of the first run stays")
        << QStringList{"A.flac", "a.flac"} << true << "" << QStringList{"A.mp3", "a (2).mp3"}
        << QStringList{"", "named 'a (2).mp3': 'A.mp3' is the result of %ROOT%/A.flac"}
        << QStringList{"A.mp3", "a (2).mp3"};
}

// Builds the files of the row in a fresh folder, plans them, and compares each item with the row.
void TestHeadlessPlan::resultNamesMeet() {
    QFETCH(QStringList, files);
    QFETCH(bool, fat);
    QFETCH(QString, relativeTo);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, present);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("out"));
    // The files that are already present are created empty in the output folder before any source
    // is made.
    for (const QString& name : present) {
        QFile file(root + "/out/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QList<Source> sources;
    for (const QString& name : files) {
        // For a name without a folder, QFileInfo::path() is ".", and mkpath on the temporary
        // folder itself succeeds.
        QVERIFY(QDir(root).mkpath(QFileInfo(name).path()));
        QFile file(root + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        sources.append({root + "/" + name, QString()});
    }
    Destination destination;
    destination.folder = root + "/out";
    destination.fatNames = fat;
    // An empty row value leaves --relative-to unset; any other value is taken below the temporary
    // folder.
    destination.relativeTo = relativeTo.isEmpty() ? QString() : root + "/" + relativeTo;
    const QList<HeadlessItem> items = HeadlessPlan::items(sources, destination);
    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        // A leading '!' marks an expected refusal, and the text after it must begin that refusal.
        const QString want = QString(expected.at(i)).replace("%ROOT%", root);
        QCOMPARE(items.at(i).input, root + "/" + files.at(i));
        if (want.startsWith('!')) {
            QVERIFY2(items.at(i).refusal.startsWith(want.mid(1)), qPrintable(items.at(i).refusal));
        } else {
            QCOMPARE(items.at(i).refusal, QString());
            QCOMPARE(items.at(i).output, root + "/out/" + want);
        }
        // The note is compared for every item, refused or not; for most items the expected note is
        // empty.
        QCOMPARE(items.at(i).note, QString(notes.at(i)).replace("%ROOT%", root));
    }
}

void TestHeadlessPlan::liveLineFitsTheTerminal_data() {
    // Each row gives the terminal width, whether the first running name should appear, and how the
    // line must end.
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("namesShown");
    QTest::addColumn<QString>("ending");
    // At 80 columns there is room for the names and for the times in full words.
    QTest::newRow("80 columns") << 80 << true << " | 1:05 elapsed, about 1:02:03 left";
    // At 40 columns the names are dropped first and the times take their short form.
    QTest::newRow("40 columns: the names give way") << 40 << false << " | 1:05, 1:02:03 left";
    QTest::newRow("200 columns") << 200 << true << " | 1:05 elapsed, about 1:02:03 left";
    // Narrower than the count and the times: cut short one cell before the
    // last column, where the terminal would wrap the line.
    QTest::newRow("20 columns: cut in the 19th cell") << 20 << false << "3 of 12 done | 1:05";
}

// liveLine takes the count done, the total, the running inputs, the elapsed and the remaining time
// in milliseconds, and the width. 65000 ms shows as 1:05, and 3723000 ms (3723 s) as 1:02:03.
void TestHeadlessPlan::liveLineFitsTheTerminal() {
    QFETCH(int, columns);
    QFETCH(bool, namesShown);
    QFETCH(QString, ending);
    const QStringList running{"/m/01 Overture.flac", "/m/02 A Rather Long Title.flac"};
    const QString line = ConsoleOutput::liveLine(3, 12, running, 65000, 3723000, columns);
    // The line may use at most columns - 1 cells. At 20 columns that is 19, the length of "3 of 12
    // done | 1:05".
    QVERIFY2(libcCells(line) <= columns - 1, qPrintable(line));
    QVERIFY2(line.startsWith("3 of 12 done"), qPrintable(line));
    // The times are always there, in words where there is room.
    QVERIFY2(line.endsWith(ending), qPrintable(line));
    // The running files are named by their file names only, without folders.
    QCOMPARE(line.contains("01 Overture.flac"), namesShown);
    // Before the first file ends there is no estimate.
    QVERIFY(ConsoleOutput::liveLine(0, 12, running, 1000, -1, 120)
                .endsWith("0:01 elapsed, time left not known yet"));
}

// While folders are walked: the count redrawn in place on a terminal, within
// its width; nothing at all when standard output is no terminal or --quiet.
void TestHeadlessPlan::walkCountOnTerminalOnly_data() {
    // A width of 0 is given for standard output that is not a terminal.
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QByteArray>("expected");
    // Each walking() call writes a carriage return, the count and ESC[K (erase to the end of the
    // line), so the next count overwrites the last in place.
    QTest::newRow("a terminal of 80 columns")
        << 80 << false
        << QByteArray("\rLooking for FLAC files: 7 found so far\033[K"
                      "\rLooking for FLAC files: 1234 found so far\033[K");
    // 21 columns leave 20 cells: "Looking for FLAC fil". Both counts are cut at the same point.
    QTest::newRow("a narrow terminal: cut to its width")
        << 21 << false << QByteArray("\rLooking for FLAC fil\033[K\rLooking for FLAC fil\033[K");
    // Not a terminal: the walk writes nothing at all.
    QTest::newRow("not a terminal") << 0 << false << QByteArray();
    QTest::newRow("a terminal, quiet") << 80 << true << QByteArray();
}

// Captures everything walking() writes to a temporary file and compares the bytes with the row.
void TestHeadlessPlan::walkCountOnTerminalOnly() {
    QFETCH(int, columns);
    QFETCH(bool, quiet);
    QFETCH(QByteArray, expected);
    // Standard output and standard error both go to one temporary file, so nothing written to
    // either is missed.
    std::FILE* out = std::tmpfile();
    QVERIFY(out != nullptr);
    {
        ConsoleOutput::Settings settings;
        settings.out = out;
        settings.err = out;
        settings.terminalColumns = columns;
        settings.quiet = quiet;
        ConsoleOutput console(settings);
        console.walking(7);
        console.walking(1234);
    }
    // Rewinds, because the writes left the position at the end of the file.
    std::rewind(out);
    QByteArray written;
    char buffer[256];
    // Reads until fread returns 0, at the end of the file.
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, out)) {
        written.append(buffer, qsizetype(n));
    }
    std::fclose(out);
    QCOMPARE(written, expected);
}

// Cells a terminal gives a text: wide East Asian characters and emoji take
// two, combining marks and joiners none.
void TestHeadlessPlan::textCells_data() {
    // Each row gives a text, its width in cells, a room in cells, and what left() keeps in that
    // room.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("room");      // for left()
    QTest::addColumn<QString>("start"); // what left() keeps in that room
    QTest::newRow("ASCII") << "01 Overture.flac" << 16 << 5 << "01 Ov";
    // Five wide characters at 2 cells each plus ".flac" make 15. In 5 cells two fit (4 cells),
    // while a third would need 6.
    QTest::newRow("Japanese") << QString::fromUtf8("夜に駆ける.flac") << 15 << 5
                              << QString::fromUtf8("夜に");
    QTest::newRow("Korean syllables")
        << QString::fromUtf8("가나다") << 6 << 4 << QString::fromUtf8("가나");
    // Three full-width letters make 6 cells; in 3 cells only one fits, since a second would need
    // 4.
    QTest::newRow("full-width Latin")
        << QString::fromUtf8("ＡＢＣ") << 6 << 3 << QString::fromUtf8("Ａ");
    // The combining accents take no cells: 4 + 1 + 3 + 3 = 11. In 4 cells "Cafe" is kept together
    // with the accent that follows it.
    QTest::newRow("combining accents") << QString::fromUtf8("Cafe\u0301 Ame\u0301lie") << 11 << 4
                                       << QString::fromUtf8("Cafe\u0301");
    // 2 + 1 + 4 + 1 + 2 = 10 cells; in 3 cells the note emoji and the space fit.
    QTest::newRow("emoji outside the first plane")
        << QString::fromUtf8("\U0001F3B5 song \U0001F600") << 10 << 3
        << QString::fromUtf8("\U0001F3B5 ");
    // In 2 cells, "a" takes 1 and the emoji would need 2 more, so it is left out whole, never
    // split.
    QTest::newRow("emoji cut in half is left out")
        << QString::fromUtf8("a\U0001F3B5b") << 4 << 2 << "a";
    // The joiner and the variation selector take no cells and are kept with the "x" before them.
    QTest::newRow("joiner and variation selector")
        << QString::fromUtf8("x\u200D\uFE0Fy") << 2 << 1 << QString::fromUtf8("x\u200D\uFE0F");
    // U+2764 without a variation selector is one cell wide, so 1 + 5 = 6.
    QTest::newRow("text heart is narrow")
        << QString::fromUtf8("\u2764 love") << 6 << 1 << QString::fromUtf8("\u2764");
}

// Each row's count is checked both against TextCells and against the C library.
void TestHeadlessPlan::textCells() {
    QFETCH(QString, text);
    QFETCH(int, cells);
    QFETCH(int, room);
    QFETCH(QString, start);
    QCOMPARE(TextCells::width(text), cells);
    QCOMPARE(libcCells(text), cells); // the expectation agrees with the C library's
    // left() keeps as much of the start as fits in the room, never more than the room.
    QCOMPARE(TextCells::left(text, room), start);
}

// The live line in a terminal of `columns`: it never takes the last column
// (a line that wraps cannot be rewritten), it names as many running files as
// fit and says how many more there are.
void TestHeadlessPlan::liveLineInCells_data() {
    // Each row gives the running inputs, the width, and the part expected between the count and
    // the times.
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("middle"); // between "3 of 12 done" and the times
    const QStringList japanese{QString::fromUtf8("/m/夜に駆ける.flac"),
                               QString::fromUtf8("/m/群青.flac"),
                               QString::fromUtf8("/m/アイドル.flac")};
    // At 120 columns all three names fit, each without its folder.
    QTest::newRow("all fit") << japanese << 120
                             << QString::fromUtf8(" | 夜に駆ける.flac, 群青.flac, アイドル.flac");
    // The count and the times take 47 cells, the last column stays free: at
    // 90 columns 42 cells are left for the names, at 80 32, at 68 20.
    QTest::newRow("two fit, one more")
        << japanese << 90 << QString::fromUtf8(" | 夜に駆ける.flac, 群青.flac, +1 more");
    // 80 columns leave 32 cells: " | 夜に駆ける.flac" takes 18, and ", +2 more" 9 more, making 27.
    // Adding the second name would make 38.
    QTest::newRow("one fits") << japanese << 80 << QString::fromUtf8(" | 夜に駆ける.flac, +2 more");
    // 68 columns leave 20 cells: " | 夜に..." takes 10 and ", +2 more" 9 more, making 19. One more
    // wide character would make 21.
    QTest::newRow("none whole: the first cut short")
        << japanese << 68 << QString::fromUtf8(" | 夜に...") + ", +2 more";
    // The emoji counts as 2 cells and the combining accent as none, so both names fit at 80.
    QTest::newRow("emoji and combining marks")
        << QStringList{QString::fromUtf8("/m/\U0001F3B5 Cafe\u0301.flac"), "/m/b.flac"} << 80
        << QString::fromUtf8(" | \U0001F3B5 Cafe\u0301.flac, b.flac");
    // A name that would retitle the terminal and one split in two: escaped,
    // and measured as escaped.
    QTest::newRow("control characters escaped")
        << QStringList{"/m/a\033]0;TITLE\a.flac", "/m/new\nline.flac"} << 100
        << QString(" | a\\033]0;TITLE\\a.flac, new\\nline.flac");
    // 60 columns leave 12 cells: " | " takes 3, "\\033[2" 6 and "..." 3. With a single file there
    // is no "+N more". The cut counts the escaped text, not the raw name.
    QTest::newRow("control characters escaped, cut short")
        << QStringList{"/m/\033[2J\033[2J\033[2J\033[2J\033[2J.flac"} << 60
        << QString(" | \\033[2...");
}

// Each control character of a name as `ls -b` shows it (which the row asks of
// `ls` itself, with a file of that name), a backslash doubled; the rest as is.
void TestHeadlessPlan::namesEscaped_data() {
    // Each row gives a raw name and the text expected from TextCells::escaped, which ls -b must
    // also produce.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // ESC is shown in octal as \033, and BEL as \a.
    QTest::newRow("OSC title, ESC and BEL") << "a\033]0;TITLE\ab"
                                            << "a\\033]0;TITLE\\ab";
    QTest::newRow("clear screen") << "\033[2J.flac"
                                  << "\\033[2J.flac";
    QTest::newRow("newline") << "new\nline"
                             << "new\\nline";
    QTest::newRow("tab and carriage return") << "t\tr\r"
                                             << "t\\tr\\r";
    // The backslash is doubled, so an escaped name cannot be confused with an escape sequence.
    QTest::newRow("backslash") << "back\\slash"
                               << "back\\\\slash";
    // DEL is a control character and is shown in octal, \177.
    QTest::newRow("DEL") << "del\x7fx"
                         << "del\\177x";
    // U+009B is shown as its two UTF-8 bytes, each in octal: \302\233.
    QTest::newRow("C1 control (CSI)") << QString("c1") + QChar(0x9B) + "x"
                                      << "c1\\302\\233x";
    // This row holds a quote, so ls is not asked about it; only escaped() is checked.
    QTest::newRow("question mark and quotes stay") << "Morning Glory?'\""
                                                   << "Morning Glory?'\"";
    QTest::newRow("Japanese stays")
        << QString::fromUtf8("夜に駆ける") << QString::fromUtf8("夜に駆ける");
}

// Checks escaped() against the row, then has ls -b show a real file of that name.
void TestHeadlessPlan::namesEscaped() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(TextCells::escaped(name), shown);
    if (name.contains(' ') || name.contains('\'') || name.contains('"')) {
        return; // `ls -b` escapes these for a shell as well
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The file gets the raw name in an empty temporary folder, so ls lists exactly that one entry.
    QFile file(folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess ls;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A UTF-8 locale makes ls read the bytes as characters, so the Japanese name is kept.
    environment.insert("LC_ALL", "C.UTF-8");
    ls.setProcessEnvironment(environment);
    // The folder is passed as an argument, so ls lists only its contents.
    ls.start("ls", {"-b", folder.path()});
    QVERIFY(ls.waitForFinished());
    // trimmed() drops the newline that ends the output of ls.
    QCOMPARE(QString::fromUtf8(ls.readAllStandardOutput()).trimmed(), shown);
}

// Every line the console writes, live on a terminal or one per file, quiet
// or not: the names and the reasons naming them escaped, so the only control
// characters written are the console's own (carriage return, erase to the end
// of the line, newline).
void TestHeadlessPlan::namesEscapedInEveryLine_data() {
    // Each row gives the width (0 for no terminal) and whether --quiet is set.
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("a terminal") << 80 << false;
    QTest::newRow("a wide terminal") << 400 << false;
    QTest::newRow("not a terminal") << 0 << false;
    // Quiet without a terminal.
    QTest::newRow("quiet") << 0 << true;
}

// Runs a whole batch whose names, reasons and messages all carry control characters, then checks
// every byte written.
void TestHeadlessPlan::namesEscapedInEveryLine() {
    QFETCH(int, columns);
    QFETCH(bool, quiet);
    // The folder name holds ESC and BEL, so every path under it carries them too.
    const QString folder = "/m/Album\033]0;TITLE\a";
    const QString good = folder + "/01 new\nline.flac";
    const QString bad = folder + "/02 tab\there\033[2J.flac";
    std::FILE* out = std::tmpfile();
    QVERIFY(out != nullptr);
    {
        ConsoleOutput::Settings settings;
        settings.out = out;
        settings.err = out;
        settings.terminalColumns = columns;
        settings.quiet = quiet;
        // The results line holds control characters as well, and must be escaped like the names.
        settings.resultsPlace = "Results are in /o/\033]0;x\a.";
        ConsoleOutput console(settings);
        console.note("Made the output folder /o/\033]0;x\a.");
        console.notice("tessarine: the tool folder /t/\033[2J is noexec");
        // begin(3) gives a total of 3, while only two files are started and the third is only
        // finished.
        console.begin(3);
        console.started(good);
        console.started(bad);
        console.finished({good, "/o/01 new\nline.mp3", FileOutcome::State::Converted, {}});
        // The reason repeats the raw path, so reasons must be escaped as well as names.
        console.finished(
            {bad, "/o/02.mp3", FileOutcome::State::NotConverted, "no permission to read " + bad});
        console.finished({folder + "/x\ny", {}, FileOutcome::State::LeftOut, "why"});
        // A non-empty reason passed to end() reports a stop, shown as "Stopped (...)".
        console.end("the work folder /t/\033[2J was removed while the batch ran");
    }
    std::rewind(out);
    QByteArray written;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, out)) {
        written.append(buffer, qsizetype(n));
    }
    std::fclose(out);
    QByteArray rest = written;
    // The erase sequence ESC[K is the console's own and is removed before the byte check.
    rest.replace("\033[K", "");
    for (const char c : std::as_const(rest)) {
        // The cast to quint8 matters where char is signed: the UTF-8 bytes of 0x80 and above would
        // otherwise read as negative and fail the check.
        QVERIFY2(quint8(c) >= 0x20 || c == '\n' || c == '\r',
                 written.toPercentEncoding().constData());
    }
    // The attention list, the summary, the results line and the notice are expected in every row.
    const QString text = QString::fromUtf8(written);
    // The attention list and the summary are written in every form.
    QVERIFY2(text.contains("  /m/Album\\033]0;TITLE\\a/02 tab\\there\\033[2J.flac: not "
                           "converted: no permission to read /m/Album\\033]0;TITLE\\a/02 "
                           "tab\\there\\033[2J.flac\n"),
             qPrintable(text));
    QVERIFY2(text.contains("  /m/Album\\033]0;TITLE\\a/x\\ny: left out: why\n"), qPrintable(text));
    QVERIFY2(text.contains("Stopped (the work folder /t/\\033[2J was removed while the batch "
                           "ran)"),
             qPrintable(text));
    QVERIFY2(text.contains("Results are in /o/\\033]0;x\\a.\n"), qPrintable(text));
    QVERIFY2(text.contains("the tool folder /t/\\033[2J is noexec\n"), qPrintable(text));
    // Only at 400 columns is the live line wide enough to hold both running names; at 80 that line
    // is not checked.
    if (columns >= 400 && !quiet) {
        // The live line names the running files by their names alone.
        QVERIFY2(text.contains("01 new\\nline.flac, 02 tab\\there\\033[2J.flac"), qPrintable(text));
    } else if (columns == 0 && !quiet) {
        // Without a terminal, each finished file gets a line of its own, "N/total state: input ->
        // output".
        QVERIFY2(text.contains("1/3 converted: /m/Album\\033]0;TITLE\\a/01 new\\nline.flac -> "
                               "/o/01 new\\nline.mp3\n"),
                 qPrintable(text));
    }
}

// The whole line is compared with the row, and its width is checked against the C library.
void TestHeadlessPlan::liveLineInCells() {
    QFETCH(QStringList, running);
    QFETCH(int, columns);
    QFETCH(QString, middle);
    const QString line = ConsoleOutput::liveLine(3, 12, running, 65000, 3723000, columns);
    QCOMPARE(line, "3 of 12 done" + middle + " | 1:05 elapsed, about 1:02:03 left");
    QVERIFY2(libcCells(line) <= columns - 1, qPrintable(line));
}

void TestHeadlessPlan::summary_data() {
    using S = FileOutcome::State;
    // The states are kept as ints, for a column type that QTest can hold; the summary goes to
    // standard output and the attention list to standard error.
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("expected");  // standard output
    QTest::addColumn<QString>("attention"); // standard error
    // 7400 ms shows as "Time: 0:07".
    QTest::newRow("all converted") << QList<int>{int(S::Converted), int(S::Converted)} << ""
                                   << false << "Done. 2 of 2 files converted. Time: 0:07.\n"
                                   << "";
    // Files already up to date count among the converted, with their number given in parentheses.
    QTest::newRow("some up to date")
        << QList<int>{int(S::Converted), int(S::UpToDate)} << "" << false
        << "Done. 2 of 2 files converted (1 up to date already). Time: 0:07.\n"
        << "";
    // Only Converted counts as converted: NotAsAsked and NotConverted both fall under "need
    // attention" and appear in the list.
    QTest::newRow("attention") << QList<int>{int(S::Converted), int(S::NotAsAsked),
                                             int(S::NotConverted)}
                               << "" << false
                               << "Done. 1 of 3 files converted; 2 need attention. Time: 0:07.\n"
                               << "Needs attention:\n"
                                  "  /m/2.flac: converted, not as asked: reason 2\n"
                                  "  /m/3.flac: not converted: reason 3\n";
    // The total of 4 exceeds the two outcomes, and the stop line counts total minus converted as
    // stopped: 4 - 1 = 3.
    QTest::newRow("stopped")
        << QList<int>{int(S::Converted), int(S::Stopped)} << "by SIGINT, Ctrl-C" << false
        << "Stopped (by SIGINT, Ctrl-C). 1 of 4 files converted; 3 not converted because of "
           "the stop. Time: 0:07.\n"
        << "";
    // In a dry run WouldConvert is counted as would be converted, and a single file takes "needs"
    // rather than "need".
    QTest::newRow("dry run")
        << QList<int>{int(S::WouldConvert), int(S::UpToDate), int(S::NotConverted)} << "" << true
        << "Dry run, nothing written: 1 of 3 files would be converted, 1 up to date already; "
           "1 needs attention. Time: 0:07.\n"
        << "Needs attention:\n  /m/3.flac: not converted: reason 3\n";
    // WouldConvertNotAsAsked is not counted as would be converted; it goes under attention
    // instead.
    QTest::newRow("dry run, one not as asked")
        << QList<int>{int(S::WouldConvert), int(S::WouldConvertNotAsAsked)} << "" << true
        << "Dry run, nothing written: 1 of 2 files would be converted; 1 needs attention. "
           "Time: 0:07.\n"
        << "Needs attention:\n  /m/2.flac: would convert, not as asked: reason 2\n";
    // A dry run with nothing to do still gives the counts, 0 of 2.
    QTest::newRow("dry run, all up to date")
        << QList<int>{int(S::UpToDate), int(S::UpToDate)} << "" << true
        << "Dry run, nothing written: 0 of 2 files would be converted, 2 up to date already. "
           "Time: 0:07.\n"
        << "";
}

// Builds one outcome per state, then checks the summary and the attention list.
void TestHeadlessPlan::summary() {
    QFETCH(QList<int>, states);
    QFETCH(QString, stop);
    QFETCH(bool, dryRun);
    QFETCH(QString, expected);
    QFETCH(QString, attention);
    QList<FileOutcome> outcomes;
    for (int i = 0; i < states.size(); ++i) {
        // A file converted as asked has no reason (one names the tags its
        // result does not hold: tagsNotKeptAreListed).
        const auto state = FileOutcome::State(states.at(i));
        // Every state other than Converted gets "reason N", and the attention lines show it after
        // the state.
        outcomes.append(
            {QString("/m/%1.flac").arg(i + 1), QString("/o/%1.mp3").arg(i + 1), state,
             state == FileOutcome::State::Converted ? QString() : QString("reason %1").arg(i + 1)});
    }
    // With a stop, the total is 4, so that some files were never reached; otherwise it is the
    // number of outcomes.
    const int total = stop.isEmpty() ? int(states.size()) : 4;
    // The arguments are the outcomes, the total, the stop reason, the elapsed time in milliseconds
    // and the dry-run flag.
    QCOMPARE(ConsoleOutput::summary(outcomes, total, stop, 7400, dryRun), expected);
    QCOMPARE(ConsoleOutput::attention(outcomes), attention);
}

// A file converted as asked whose result does not hold every tag of the
// source: converted in the summary, named with its tags under the list a
// live run ends with.
void TestHeadlessPlan::tagsNotKeptAreListed() {
    using S = FileOutcome::State;
    // Converted with no reason: nothing in its own state asks for attention.
    FileOutcome lostTag{"/m/1.flac", "/o/1.mp3", S::Converted, QString()};
    // Attaches the tags that the result lost, which put the file on the attention list.
    lostTag.noteTagsNotKept({"tag ALBUM not kept past a NUL character"});
    // A variable-bitrate result's line states its average: converted as
    // asked, nothing lost, nothing to attend to.
    const FileOutcome variable{"/m/3.flac", "/o/3.mp3", S::Converted, "V2, 190 kbps on average"};
    const QList<FileOutcome> outcomes{
        lostTag,
        {"/m/2.flac", "/o/2.mp3", S::Converted, QString()},
        variable,
    };
    // All three count as converted, the lost tag included.
    QCOMPARE(ConsoleOutput::summary(outcomes, 3, QString(), 7400, false),
             QString("Done. 3 of 3 files converted. Time: 0:07.\n"));
    // Only the file with a lost tag is listed, labelled "converted" and followed by the tag's
    // text.
    QCOMPARE(ConsoleOutput::attention(outcomes),
             QString("Needs attention:\n  /m/1.flac: converted: tag ALBUM not kept past a NUL "
                     "character\n"));
}

namespace {

// What a stream written by the console holds.
QByteArray readBack(std::FILE* stream) {
    // Reads from the start, whatever the current position; the caller still closes the stream.
    std::rewind(stream);
    QByteArray written;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, stream)) {
        written.append(buffer, qsizetype(n));
    }
    return written;
}

} // namespace

// --quiet, as a cron job runs it: a run where every file converted as asked
// writes nothing anywhere; otherwise the summary, the bitrate and where the
// results are, and the files that need attention, all on standard error.
void TestHeadlessPlan::quietSaysNothingWhenClean_data() {
    using S = FileOutcome::State;
    // Each row gives the quiet flag, the states, the stop reason, and the exact bytes expected on
    // each stream.
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // The bitrate line and the results line, expected after the summary whenever anything is
    // written.
    const QByteArray lines = "Bitrate: 192 kbps, the window's stored choice.\n"
                             "Results are in /o.\n";
    // Quiet and clean: nothing on either stream, not even the notice given during the run.
    QTest::newRow("quiet, all converted or up to date")
        << true << QList<int>{int(S::Converted), int(S::UpToDate)} << "" << QByteArray()
        << QByteArray();
    // Quiet with a failure: the held notice, the summary, the two lines and the attention list,
    // all on standard error, with no line per file.
    QTest::newRow("quiet, a file not converted")
        << true << QList<int>{int(S::Converted), int(S::NotConverted)} << "" << QByteArray()
        << "tessarine: a notice held until the end\n"
           "Done. 1 of 2 files converted; 1 needs attention. Time: 0:00.\n" +
               lines + "Needs attention:\n  /m/2.flac: not converted: reason 2\n";
    // begin(2) with a single finished file leaves 1 not converted because of the stop.
    QTest::newRow("quiet, stopped")
        << true << QList<int>{int(S::Converted)} << "by SIGTERM" << QByteArray()
        << "tessarine: a notice held until the end\n"
           "Stopped (by SIGTERM). 1 of 2 files converted; 1 not converted because of the stop. "
           "Time: 0:00.\n" +
               lines;
    // Not quiet: a line per file and the summary go to standard output, and only the notice to
    // standard error.
    QTest::newRow("not quiet: a line per file and the summary on standard output")
        << false << QList<int>{int(S::Converted), int(S::Converted)} << ""
        << "1/2 converted: /m/1.flac -> /o/1.mp3\n2/2 converted: /m/2.flac -> /o/2.mp3\n"
           "Done. 2 of 2 files converted. Time: 0:00.\n" +
               lines
        << QByteArray("tessarine: a notice held until the end\n");
}

// Plays a whole batch through a console and compares what lands on each stream.
void TestHeadlessPlan::quietSaysNothingWhenClean() {
    QFETCH(bool, quiet);
    QFETCH(QList<int>, states);
    QFETCH(QString, stop);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // Two separate temporary files, so it can be checked which stream received each line.
    std::FILE* outStream = std::tmpfile();
    std::FILE* errStream = std::tmpfile();
    QVERIFY(outStream != nullptr && errStream != nullptr);
    {
        ConsoleOutput::Settings settings;
        settings.out = outStream;
        settings.err = errStream;
        settings.quiet = quiet;
        settings.bitrate = "Bitrate: 192 kbps, the window's stored choice.";
        settings.resultsPlace = "Results are in /o.";
        ConsoleOutput console(settings);
        // begin(2) sets the total that the summary counts against.
        console.begin(2);
        console.notice("tessarine: a notice held until the end");
        for (int i = 0; i < states.size(); ++i) {
            const QString input = QString("/m/%1.flac").arg(i + 1);
            console.started(input);
            const auto state = FileOutcome::State(states.at(i));
            // Only NotConverted outcomes get a reason; the others have none.
            console.finished({input, QString("/o/%1.mp3").arg(i + 1), state,
                              state == FileOutcome::State::NotConverted
                                  ? QString("reason %1").arg(i + 1)
                                  : QString()});
        }
        // An empty stop reason ends the run normally.
        console.end(stop);
    }
    const QByteArray writtenOut = readBack(outStream);
    const QByteArray writtenErr = readBack(errStream);
    std::fclose(outStream);
    std::fclose(errStream);
    QCOMPARE(writtenOut, out);
    QCOMPARE(writtenErr, err);
}

// A mirror's run: the results refreshed without encoding are counted with
// the files, what it removed or copied in its tree after them, each said on a
// line of its own.
void TestHeadlessPlan::mirrorSummary_data() {
    using S = FileOutcome::State;
    // Each row gives the file states, the states of the tree upkeep that follows them, the dry-run
    // flag, the summary, each upkeep line, and the attention list.
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("upkeep");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("attention");
    // Refreshed counts among the converted, with its own count given in parentheses; removals and
    // copied covers follow as separate clauses.
    QTest::newRow("refreshed, removed, a cover copied")
        << QList<int>{int(S::Refreshed), int(S::UpToDate)}
        << QList<int>{int(S::Removed), int(S::Removed), int(S::CoverCopied)} << false
        << "Done. 2 of 2 files converted (1 up to date already, 1 with tags refreshed without "
           "encoding); 2 removed; 1 cover copied. Time: 0:07.\n"
        << QStringList{"removed: /o/1 (why 1)", "removed: /o/2 (why 2)",
                       "cover copied: /o/3 (why 3)"}
        << "";
    // The dry-run forms of each state, with plural wording once a count reaches 2.
    QTest::newRow("dry run")
        << QList<int>{int(S::WouldRefresh), int(S::WouldConvert)}
        << QList<int>{int(S::WouldRemove), int(S::WouldCopyCover), int(S::WouldCopyCover)} << true
        << "Dry run, nothing written: 1 of 2 files would be converted, 1 would have its tags "
           "refreshed without encoding; 1 would be removed; 2 covers would be copied. "
           "Time: 0:07.\n"
        << QStringList{"would remove: /o/1 (why 1)", "would copy cover: /o/2 (why 2)",
                       "would copy cover: /o/3 (why 3)"}
        << "";
    // NotRemoved is counted under attention, and the attention list names it by its output path,
    // since it has no input.
    QTest::newRow("a removal that failed needs attention")
        << QList<int>{int(S::UpToDate)} << QList<int>{int(S::NotRemoved)} << false
        << "Done. 1 of 1 files converted (1 up to date already); 1 needs attention. "
           "Time: 0:07.\n"
        << QStringList{"not removed: /o/1 (why 1)"}
        << "Needs attention:\n  /o/1: not removed: why 1\n";
}

// Checks the summary, each upkeep line and the attention list over both lists together.
void TestHeadlessPlan::mirrorSummary() {
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, upkeep);
    QFETCH(bool, dryRun);
    QFETCH(QString, expected);
    QFETCH(QStringList, lines);
    QFETCH(QString, attention);
    QList<FileOutcome> outcomes;
    for (int i = 0; i < states.size(); ++i) {
        // The file outcomes carry no reasons, so only the upkeep can bring a file into attention.
        outcomes.append({QString("/m/%1.flac").arg(i + 1), QString("/o/%1.mp3").arg(i + 1),
                         FileOutcome::State(states.at(i)), QString()});
    }
    QList<FileOutcome> upkept;
    QStringList said;
    for (int i = 0; i < upkeep.size(); ++i) {
        // Upkeep outcomes have an empty input, the path /o/N and the reason "why N".
        upkept.append({QString(), QString("/o/%1").arg(i + 1), FileOutcome::State(upkeep.at(i)),
                       QString("why %1").arg(i + 1)});
        // upkeepLine gives "label: path (reason)" for one upkeep outcome.
        said << ConsoleOutput::upkeepLine(upkept.last());
    }
    // The upkeep outcomes go in as an extra argument, counted after the files.
    QCOMPARE(ConsoleOutput::summary(outcomes, int(states.size()), QString(), 7400, dryRun, upkept),
             expected);
    QCOMPARE(said, lines);
    // Attention is asked of the files and the upkeep together, files first.
    QCOMPARE(ConsoleOutput::attention(outcomes + upkept), attention);
}

// QTEST_GUILESS_MAIN makes a QCoreApplication, with no GUI, and runs every test slot of this
// object.
QTEST_GUILESS_MAIN(TestHeadlessPlan)
#include "test_headless_plan.moc"

/*
 * Turns the program's argument list into a CommandLine result holding an action, the absolute
 * paths given and the convert options, and supplies the fixed help, hint and version texts. Parser
 * walks the arguments once from index 1. take handles each argument and may consume the next one
 * as an option's value by advancing index_. The first fault sets the Error action and its text,
 * which ends the walk. After the walk, options that only conversion uses are rejected unless
 * --convert was given, and a convert run is checked for options that conflict.
 */
#include "app/CommandLine.h"

#include "convert/Bitrates.h"

#include <QDir>
#include <QFileInfo>

namespace {

// cleanPath removes "." and ".." parts and doubled separators. For example, "music/../a.flac"
// given in /home/u becomes /home/u/a.flac.
QString absolute(const QString& path) {
    // Relative names are taken from the folder the program was started in.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Builds the list named in the --bitrate error, joined with ", " in the order
// Bitrates::choiceNumbers gives.
QString choiceList() {
    QStringList numbers;
    for (int kbps : Bitrates::choiceNumbers()) {
        numbers << QString::number(kbps);
    }
    return numbers.join(QStringLiteral(", "));
}

// Reads the options and names one at a time; the first fault ends the parse.
class Parser {
public:
    // Holds a reference to the arguments, so the list must outlive the parser; parse meets this by
    // building and running the parser within one expression.
    explicit Parser(const QStringList& arguments) : arguments_(arguments) {}

    CommandLine run() {
        // The loop tests ok() so the first failure stops it. take may move index_ forward to
        // consume a value, or to the end for help or version, and the ++ then steps past it.
        for (index_ = 1; index_ < arguments_.size() && ok(); ++index_) {
            take(arguments_.at(index_));
        }
        // Help and version skip every check after the walk. For example, "tessarine --bitrate 128
        // --help" shows help instead of the --convert error.
        if (helpOrVersion_) {
            return result_;
        }
        // With --convert anywhere in the list the combined checks run. Without it, the first
        // convert-only option is reported: "tessarine --dry-run a.flac" fails with "--dry-run
        // works only with --convert".
        if (ok() && result_.action == CommandLine::Action::Convert) {
            checkConvert();
        } else if (ok() && !convertOnly_.isEmpty()) {
            fail(QStringLiteral("%1 works only with --convert").arg(convertOnly_));
        }
        return result_;
    }

private:
    bool ok() const { return result_.action != CommandLine::Action::Error; }

    // Replaces the action, so a failed parse never reports Convert even after --convert was seen.
    void fail(const QString& text) {
        result_.action = CommandLine::Action::Error;
        result_.errorText = QStringLiteral("tessarine: ") + text;
    }

    // The value of an option given as "--name VALUE" or "--name=VALUE".
    bool value(const QString& name, const QString& arg, QString& out) {
        // The inline form takes everything after the first "=": "--output=" gives an empty value
        // and "--output=a=b" gives "a=b".
        if (arg.startsWith(name + QLatin1Char('='))) {
            out = arg.mid(name.size() + 1);
            return true;
        }
        // The separate form needs one more argument, which is taken whatever it looks like, so in
        // "--output --beside" the folder is "--beside".
        if (index_ + 1 >= arguments_.size()) {
            fail(QStringLiteral("%1 needs a value").arg(name));
            return false;
        }
        // The pre-increment leaves index_ on the value, so the loop's ++ moves past it rather than
        // reading it as an argument.
        out = arguments_.at(++index_);
        return true;
    }

    // Matches the bare option or its "=" form but not a longer option sharing the prefix;
    // "--bitrates" is not "--bitrate".
    static bool named(const QString& arg, const QString& name) {
        return arg == name || arg.startsWith(name + QLatin1Char('='));
    }

    void take(const QString& arg) {
        // Arguments without a leading "-", a lone "-", and everything after "--" are paths; an
        // empty argument is dropped rather than made absolute.
        if (optionsEnded_ || !arg.startsWith(QLatin1Char('-')) || arg.size() == 1) {
            if (!arg.isEmpty()) {
                result_.paths << absolute(arg);
            }
        } else if (arg == QLatin1String("--")) {
            optionsEnded_ = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            helpOrVersion_ = true;
            result_.action = CommandLine::Action::Help;
            // Moving index_ to the end stops the loop, so later unknown options are not reported.
            index_ = arguments_.size(); // nothing after it matters
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            helpOrVersion_ = true;
            result_.action = CommandLine::Action::Version;
            index_ = arguments_.size();
        } else if (arg == QLatin1String("--convert")) {
            // --convert may come after the options it governs, since the convert-only check waits
            // until the walk ends.
            result_.action = CommandLine::Action::Convert;
        } else if (named(arg, QStringLiteral("--bitrate"))) {
            takeBitrate(arg);
        } else if (named(arg, QStringLiteral("--output"))) {
            QString folder;
            if (value(QStringLiteral("--output"), arg, folder)) {
                if (folder.isEmpty()) {
                    fail(QStringLiteral("--output needs a folder"));
                } else {
                    result_.convert.outputFolder = absolute(folder);
                }
            }
            // Noted even when the value was missing or empty; by then the parse has failed, and
            // run reports that fault instead.
            noteConvertOnly(QStringLiteral("--output"));
        } else if (named(arg, QStringLiteral("--vbr"))) {
            takeVbr(arg);
        } else if (named(arg, QStringLiteral("--jobs"))) {
            takeJobs(arg);
        } else if (arg == QLatin1String("--beside")) {
            result_.convert.beside = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--keep-tree")) {
            result_.convert.keepTree = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--skip-existing")) {
            result_.convert.skipExisting = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--verify-existing")) {
            result_.convert.verifyExisting = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--dry-run")) {
            result_.convert.dryRun = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--quiet") || arg == QLatin1String("-q")) {
            result_.convert.quiet = true;
            noteConvertOnly(arg);
        } else if (named(arg, QStringLiteral("--report"))) {
            QString file;
            if (value(QStringLiteral("--report"), arg, file)) {
                if (file.isEmpty()) {
                    fail(QStringLiteral("--report needs a file name"));
                } else {
                    result_.convert.reportFile = absolute(file);
                }
            }
            noteConvertOnly(QStringLiteral("--report"));
        } else if (arg == QLatin1String("--overwrite")) {
            result_.convert.overwrite = true;
            noteConvertOnly(arg);
        } else if (arg == QLatin1String("--mirror")) {
            result_.convert.mirror = true;
            noteConvertOnly(arg);
        } else if (named(arg, QStringLiteral("--art-max"))) {
            takeArtMax(arg);
        } else if (named(arg, QStringLiteral("--names"))) {
            QString rule;
            if (value(QStringLiteral("--names"), arg, rule)) {
                // The comparison is exact, so "FAT" is rejected.
                if (rule == QLatin1String("fat")) {
                    result_.convert.fatNames = true;
                } else {
                    fail(QStringLiteral("--names '%1' is not a naming rule: fat").arg(rule));
                }
            }
            noteConvertOnly(QStringLiteral("--names"));
        } else if (named(arg, QStringLiteral("--relative-to"))) {
            QString root;
            if (value(QStringLiteral("--relative-to"), arg, root)) {
                if (root.isEmpty()) {
                    fail(QStringLiteral("--relative-to needs a folder"));
                } else {
                    result_.convert.relativeTo = absolute(root);
                }
            }
            noteConvertOnly(QStringLiteral("--relative-to"));
        } else {
            // Single-dash forms other than -h, -v and -q land here too, e.g. "-x".
            fail(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }

    void takeBitrate(const QString& arg) {
        QString text;
        if (!value(QStringLiteral("--bitrate"), arg, text)) {
            return;
        }
        // A zero from Bitrates::parseChoice is taken as no match.
        result_.convert.kbps = Bitrates::parseChoice(text);
        if (result_.convert.kbps == 0) {
            fail(QStringLiteral("--bitrate '%1' is not one of the bitrates (kbps): %2")
                     .arg(text, choiceList()));
        }
        noteConvertOnly(QStringLiteral("--bitrate"));
    }

    // The whole number the option gives, from `low` to `high`; otherwise
    // false, with the slip said in `outOfRange` ('%1' the text given).
    bool takeNumber(const QString& option, const QString& arg, int low, int high,
                    const QString& outOfRange, int& out) {
        QString text;
        if (!value(option, arg, text)) {
            return false;
        }
        bool number = false;
        // Spaces around the number are allowed: "--vbr ' 3 '" gives 3. Text toInt cannot read, an
        // empty value, or a number outside the range (such as "--vbr 10") fails.
        const int given = text.trimmed().toInt(&number);
        if (!number || given < low || given > high) {
            // The message quotes the text as given, spaces included.
            fail(outOfRange.arg(text));
            return false;
        }
        out = given;
        // Noted only on success; a failure has already ended the parse.
        noteConvertOnly(option);
        return true;
    }

    void takeVbr(const QString& arg) {
        takeNumber(QStringLiteral("--vbr"), arg, 0, 9,
                   QStringLiteral("--vbr '%1' is not a number from 0 (best) to 9"),
                   result_.convert.vbr);
    }

    void takeJobs(const QString& arg) {
        // The upper bound is appended to the message before arg, leaving %1 as the only place for
        // the given text.
        takeNumber(QStringLiteral("--jobs"), arg, 1, CommandLine::MaxJobs,
                   QStringLiteral("--jobs '%1' is not a number from 1 to ") +
                       QString::number(CommandLine::MaxJobs),
                   result_.convert.jobs);
    }

    void takeArtMax(const QString& arg) {
        takeNumber(QStringLiteral("--art-max"), arg, 1, CommandLine::MaxArtSide,
                   QStringLiteral("--art-max '%1' is not a number of pixels from 1 to ") +
                       QString::number(CommandLine::MaxArtSide),
                   result_.convert.artMax);
    }

    void noteConvertOnly(const QString& option) {
        // Keeps only the first such option, so the error names the earliest one given.
        if (convertOnly_.isEmpty()) {
            convertOnly_ = option;
        }
    }

    void checkConvert() {
        const CommandLine::ConvertOptions& c = result_.convert;
        // Only the first conflict in this order is reported. A kbps above 0 and a vbr of 0 or more
        // count as given, because --vbr accepts 0.
        if (c.kbps > 0 && c.vbr >= 0) {
            fail(QStringLiteral("--bitrate and --vbr exclude each other"));
        } else if (c.beside && !c.outputFolder.isEmpty()) {
            fail(QStringLiteral("--beside and --output exclude each other"));
        } else if (c.beside && c.keepTree) {
            fail(QStringLiteral("--keep-tree needs an output folder, not --beside"));
        } else if (c.mirror && c.outputFolder.isEmpty()) {
            fail(QStringLiteral("--mirror needs --output DIR"));
        } else if (!c.relativeTo.isEmpty() && c.beside) {
            fail(QStringLiteral("--relative-to needs an output folder, not --beside"));
        } else if (!c.relativeTo.isEmpty() && c.keepTree) {
            fail(QStringLiteral("--relative-to and --keep-tree exclude each other"));
        } else if (result_.paths.isEmpty()) {
            fail(QStringLiteral("--convert needs at least one FILE or FOLDER"));
        }
    }

    const QStringList& arguments_;
    // Starts past the program name at index 0.
    qsizetype index_ = 1;
    bool optionsEnded_ = false;
    // Once set, run returns the result without the checks that follow the walk.
    bool helpOrVersion_ = false;
    QString convertOnly_; // the first option given that only --convert takes
    CommandLine result_;
};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    // Each call uses a new Parser, so no state carries over from one parse to the next.
    return Parser(arguments).run();
}

QString CommandLine::usage() {
    // The bitrate list here is written out by hand rather than built with choiceList, so it has to
    // change along with Bitrates.
    return QStringLiteral(
        "Usage: tessarine [FILE|FOLDER]...\n"
        "       tessarine --convert [OPTION]... FILE|FOLDER...\n"
        "Converts FLAC files to MP3 files.\n"
        "\n"
        "Without --convert the window opens: files named here are added to the list;\n"
        "folders are searched with all their subfolders and every file found is added.\n"
        "\n"
        "With --convert there is no window: the files are converted and the program\n"
        "ends. Files are taken as given; folders are searched with all their\n"
        "subfolders (links are not followed) for FLAC files. Each file is encoded once\n"
        "from its source, with its tags and cover picture, several files at a time;\n"
        "a result replaces an older one only when it is complete and checked, and\n"
        "replaces only an older result of its own unless --overwrite is given.\n"
        "What is not given comes from the window's stored choices.\n"
        "\n"
        "  --bitrate K      one of 320, 256, 224, 192, 160, 144, 128, 112, 96, 80, 64,\n"
        "                   56, 48, 40, 32, 24, 16, 8 (\"192\" or \"192 kbps\")\n"
        "  --vbr N          a variable bitrate instead: LAME's -V N, from 0 (best,\n"
        "                   about 245 kbps) to 9 (smallest, about 65 kbps)\n"
        "  --output DIR     put the results into DIR (made, with its parents, when\n"
        "                   missing)\n"
        "  --beside         put each result next to its source\n"
        "  --keep-tree      under DIR, mirror each folder given (its own name and\n"
        "                   its subfolders) instead of putting every result in DIR\n"
        "  --skip-existing  leave a result alone that is newer than its source and\n"
        "                   passes the result checks\n"
        "  --verify-existing  with --skip-existing, decode each existing result whole\n"
        "                   instead of reading its headers: a damaged one is\n"
        "                   converted again\n"
        "  --overwrite      also replace a file at a result's place that is not a\n"
        "                   result of this program\n"
        "  --mirror         with --output DIR: keep DIR a copy of the folders given\n"
        "                   (implies --skip-existing, and --keep-tree unless\n"
        "                   --relative-to is given): new and changed sources are\n"
        "                   converted, a source whose audio is unchanged but whose\n"
        "                   tags changed gets its result's tag rewritten without\n"
        "                   encoding, a result of this program whose source is gone\n"
        "                   is removed, and each folder's cover image is copied\n"
        "                   beside its results; nothing else is removed. One such\n"
        "                   run at a time: it holds DIR/.tessarine-lock\n"
        "  --art-max PX     scale every picture embedded or copied that is larger\n"
        "                   than PX pixels on a side to fit, as a JPEG; smaller ones\n"
        "                   stay as they are\n"
        "  --names fat      make every file and folder name below DIR one a FAT or\n"
        "                   exFAT card takes; of two results whose names would meet\n"
        "                   there, the later is numbered: \"name (2).mp3\"\n"
        "  --relative-to ROOT  put each result under DIR at its source's path below\n"
        "                   ROOT (to share one library out file by file); a source\n"
        "                   outside ROOT is not converted\n"
        "  --jobs N         convert N files at a time (default: the number of\n"
        "                   processors the program may use)\n"
        "  --dry-run        for every file, say what would happen and where its\n"
        "                   result would go; write nothing\n"
        "  --report FILE    write one JSON line per file to FILE: input, output,\n"
        "                   state, reason, bitrate (kbps), seconds\n"
        "  -q, --quiet      print nothing when every file converted as asked;\n"
        "                   otherwise the summary and the files that need\n"
        "                   attention, on standard error\n"
        "  -h, --help       show this help and exit\n"
        "  -v, --version    show the version and exit\n"
        "\n"
        "Progress, a line per file and the summary go to standard output; the files\n"
        "that need attention (each with its reason) and errors go to standard error.\n"
        "Exit status with --convert: 0 when every file converted as asked, 1 when any\n"
        "file needs attention, 2 for a usage error.\n");
}

QString CommandLine::tryHelp() {
    return QStringLiteral("Try 'tessarine --help' for more information.\n");
}

QString CommandLine::versionText() {
    // TESSARINE_VERSION must be defined at build time as a string literal, since QStringLiteral
    // accepts only a literal.
    return QStringLiteral("Tessarine %1\n").arg(QStringLiteral(TESSARINE_VERSION));
}

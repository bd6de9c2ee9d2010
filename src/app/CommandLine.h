#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: start the window (with files or folders to
// take into the list, as a drop of the same paths would), convert without a
// window (--convert), or print help or the version.
struct CommandLine {
    enum class Action { Run, Convert, Help, Version, Error };

    // The choices of --convert as given; what is not given comes from the
    // window's stored settings (see HeadlessStart).
    struct ConvertOptions {
        int kbps = 0;                // --bitrate; 0: not given
        int vbr = -1;                // --vbr, 0 to 9; -1: not given
        QString outputFolder;        // --output, as an absolute path; empty: not given
        bool beside = false;         // --beside
        bool keepTree = false;       // --keep-tree
        bool skipExisting = false;   // --skip-existing
        bool verifyExisting = false; // --verify-existing: decode each existing result whole
        bool overwrite = false;      // --overwrite
        int jobs = 0;                // --jobs; 0: not given
        bool dryRun = false;         // --dry-run
        bool quiet = false;          // --quiet
        QString reportFile;          // --report, as an absolute path; empty: not given
        bool mirror = false;         // --mirror: the output tree follows the named folders
        int artMax = 0;              // --art-max, in pixels; 0: not given
        bool fatNames = false;       // --names fat
        QString relativeTo;          // --relative-to, as an absolute path; empty: not given
    };

    Action action = Action::Run;
    QStringList paths; // in the order given, as absolute paths
    QString errorText; // one line, for Action::Error
    ConvertOptions convert;

    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    // What a usage slip prints after the line naming it.
    static QString tryHelp();
    static QString versionText();

    // Exit codes of the non-running actions.
    static constexpr int UsageErrorExitCode = 2;
    // The highest --jobs accepted.
    static constexpr int MaxJobs = 256;
    // The largest --art-max accepted, in pixels.
    static constexpr int MaxArtSide = 16384;
};

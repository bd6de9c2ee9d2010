#pragma once

#include "app/CommandLine.h"
#include "convert/parallel/HeadlessBatch.h"
#include "convert/parallel/HeadlessPlan.h"

#include <QString>

#include <functional>

// `tessarine --convert`: the conversion without a window. The choices not
// given on the command line come from the window's stored settings, which are
// read and never written.
namespace HeadlessStart {

struct Settings {
    HeadlessBatch::Options options;
    HeadlessPlan::Destination destination;
    QString problem; // a usage problem, one line; empty when the settings are usable
    // The --output folder when it does not exist yet: it is made before the
    // first file.
    QString folderToMake;
    // The bitrate or VBR level, with where it came from when the command line
    // did not give it, in the summary's words.
    QString bitrate;
};

// Where the results go, in the summary's words.
QString resultsPlace(const HeadlessPlan::Destination& destination, bool dryRun);

// The command line's choices, completed from the stored settings.
Settings resolve(const CommandLine::ConvertOptions& given);

// The named paths taken as the window takes a drop of them, except that only
// FLAC files are taken from folders; each found file carries its folder. What
// a folder's walk left out follows its files, each with why.
// `found`, when given, is told the number of files found so far now and then.
QList<HeadlessPlan::Source> intake(const QStringList& paths,
                                   const std::function<void(int found)>& found = {});

// Runs the batch (a QCoreApplication must exist) and returns the exit status.
int run(const CommandLine& commandLine);

} // namespace HeadlessStart

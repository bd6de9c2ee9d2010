#pragma once

#include <QString>

// One file of a batch without a window: the source and where its result goes.
// A non-empty `refusal` says why the file is not converted at all (found when
// the batch was planned: another input's result, or the input itself).
struct HeadlessItem {
    QString input;
    QString output;
    QString refusal;
    bool leftOut = false; // what a folder walk left out; `refusal` says why
};

// How one file of a batch without a window ended.
struct HeadlessOutcome {
    enum class State {
        Converted,    // converted as asked
        UpToDate,     // an earlier result is newer than the source and passes the checks
        NotAsAsked,   // converted, but not as asked: `reason` says how
        NotConverted, // `reason` says why; nothing was left under the result's name
        Stopped,      // the batch was stopped while the file was converted
        WouldConvert, // a dry run: the file would be converted
        LeftOut,      // a folder walk left it out (`input` may be a folder): `reason` says why
    };

    QString input;
    QString output;
    State state = State::NotConverted;
    QString reason;

    bool asAsked() const {
        return state == State::Converted || state == State::UpToDate ||
               state == State::WouldConvert;
    }
};

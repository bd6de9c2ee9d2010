#pragma once

#include <QString>
#include <QStringList>

// How one file of a batch ended, in the window or in `tessarine --convert`:
// what became of it and why, in words without a state prefix; each batch
// words it its own way.
struct FileOutcome {
    enum class State {
        Converted,    // converted as asked
        UpToDate,     // an earlier result is newer than the source and passes the checks
        NotAsAsked,   // converted, but not as asked: `reason` says how
        NotConverted, // `reason` says why; nothing was left under the result's name
        Stopped,      // the batch was stopped while the file was converted
        WouldConvert, // a dry run: the file would be converted
        // A dry run: the file would be converted, but not as asked (the rate
        // asked does not exist at the result's sample rate): `reason` says how.
        WouldConvertNotAsAsked,
        LeftOut, // a folder walk left it out (`input` may be a folder): `reason` says why
        // A mirror's source whose audio is unchanged: its result's tag was
        // rewritten from the source, the audio frames kept.
        Refreshed,
        WouldRefresh, // a dry run: the result's tag would be rewritten
        // A mirror's upkeep of its output tree, not a source of the batch
        // (`input` names what the output came from when known, `output` the
        // file): a result of ours whose source is gone, removed; a folder
        // cover copied or removed.
        Removed,
        WouldRemove,
        CoverCopied,
        WouldCopyCover,
        NotRemoved, // the upkeep could not remove or copy `output`: `reason` says why
    };

    QString input;
    QString output;
    State state = State::NotConverted;
    QString reason;
    // The bitrate of the result's frames as its checks read them (the first
    // audio frame's), for a result converted or up to date; 0 otherwise.
    int kbps = 0;

    // What of the source's tags the result does not hold, one text each (the
    // tag step's words); the reason names them too (noteTagsNotKept).
    QStringList tagsNotKept{};

    // Adds the tags the result does not hold to the reason, after the check's
    // words if any ("V2, 190 kbps on average; tag TITLE not kept: ...").
    void noteTagsNotKept(const QStringList& notKept) {
        tagsNotKept = notKept;
        QStringList parts = notKept;
        if (!reason.isEmpty()) {
            parts.prepend(reason);
        }
        reason = parts.join(QStringLiteral("; "));
    }

    bool asAsked() const {
        return state == State::Converted || state == State::UpToDate ||
               state == State::WouldConvert || state == State::Refreshed ||
               state == State::WouldRefresh || state == State::Removed ||
               state == State::WouldRemove || state == State::CoverCopied ||
               state == State::WouldCopyCover;
    }
};

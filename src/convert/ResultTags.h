#pragma once

#include "convert/FolderCover.h"
#include "convert/ResultMark.h"

#include <QString>
#include <QStringList>

class ReadableFile;

// The tag step of one conversion, the same for both batches: after the audio
// is encoded (the encoders write audio only) and before the result is checked
// and renamed into place, the result gets the source's tags and pictures as
// one ID3v2.3 tag, in the frames a tagger writes (the table in ResultTags.cpp
// follows the common tagger's documented mapping): TITLE TIT2, GROUPING TIT1,
// KEY TKEY, WEBSITE WOAR, DISCSUBTITLE TSST, PERFORMER "Name (role)" and the
// arranger, engineer, producer and mixers in the involved people list IPLS,
// ORGANIZATION as the label TPUB and UNSYNCEDLYRICS as USLT when LABEL and
// LYRICS are absent, DATE as TYER/TDAT, TRACKNUMBER with TRACKTOTAL as TRCK
// "3/12", MUSICBRAINZ_TRACKID as the UFID of http://musicbrainz.org, the other
// MusicBrainz identifiers as the TXXX frames their tagger writes, every field
// the table does not map as a TXXX frame of its own name. Several values of
// one field are one text joined with "/", genres too ("Rock/Electronic").
// Values are read byte for byte: a value that is not UTF-8 is the Latin-1
// text older taggers wrote. Every picture is copied byte for byte with its
// type, MIME type and description, the front cover first, unless the batch
// asks for pictures of at most some size (PictureRule); a source without any
// picture may take its folder's cover as the front cover. Every result also
// carries the program's own mark (ResultMark: what it was made from and
// how), so a source without tags or pictures gives a result whose tag holds that frame alone.
namespace ResultTags {

// What the tag step did.
struct Written {
    // Empty when the result has its tag; otherwise why not, in words ("the
    // tags could not be written to the result"), and the result must not be
    // kept.
    QString failure;
    // What of the source's tags the result does not hold, or not whole, one
    // text each ("tag TITLE not kept past a NUL character: ID3v2.3 text ends
    // there"); the file's line names them (FileOutcome::noteTagsNotKept).
    QStringList notKept;
};

// What the tag step does with pictures; the window's batch asks nothing.
struct PictureRule {
    // > 0: a picture larger than this many pixels on either side is scaled to
    // fit and written as a JPEG (CoverArt::fit); the mark records the size.
    int artMax = 0;
    // Written as the front cover, fitted as above, when the source holds no
    // picture at all; the mark then names it by its id. Empty: none.
    FolderCover::Cover folderCover;
};

// Writes the tag of `source` (a FLAC file, an ID3v2 tag ahead of its stream
// allowed; other audio files give what their tags hold) into the MP3 file
// `result`, replacing any tag it has, with `mark` as the program's mark. The
// source is only read. The mark written records `pictures.artMax`, and the
// folder cover when it was embedded.
Written copy(const QString& source, const QString& result, const ResultMark& mark,
             const PictureRule& pictures = {});

// The same tag step into the MP3 file open at `resultFd` (for reading and
// writing; it stays the caller's), which is never opened by name;
// `resultFolder` is the folder it is in, for the words of a full disk.
Written copy(const QString& source, int resultFd, const QString& resultFolder,
             const ResultMark& mark, const PictureRule& pictures = {});

// The same, from the source open as `source` (judged by the caller, and read
// only through that descriptor), which is never opened again by name.
Written copy(const ReadableFile& source, int resultFd, const QString& resultFolder,
             const ResultMark& mark, const PictureRule& pictures = {});

} // namespace ResultTags

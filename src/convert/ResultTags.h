#pragma once

#include "convert/ResultMark.h"

#include <QString>

// The tag step of one conversion, the same for both batches: after the audio
// is encoded (the encoders write audio only) and before the result is checked
// and renamed into place, the result gets the source's tags and pictures as
// one ID3v2.3 tag, in the frames players and taggers read:
//   TITLE TIT2, ARTIST TPE1, ALBUM TALB, ALBUMARTIST TPE2, GENRE TCON,
//   COMPOSER TCOM, DATE TYER/TDAT, ORIGINALDATE TORY, COMMENT COMM, LYRICS
//   USLT, BPM TBPM, COMPILATION TCMP, LABEL TPUB, the sort names TSOP TSOA
//   TSOT TSO2 TSOC, TRACKNUMBER with TRACKTOTAL as TRCK "3/12", DISCNUMBER
//   with DISCTOTAL as TPOS "1/2", MUSICBRAINZ_TRACKID as the UFID of
//   http://musicbrainz.org, the other MusicBrainz identifiers as the TXXX
//   frames their tagger writes ("MusicBrainz Album Id"), ReplayGain values as
//   TXXX:REPLAYGAIN_TRACK_GAIN and the like, every other field as a TXXX frame
//   of its own name.
// Several values of one field are one text joined with "/", as ID3v2.3 has
// them (genres as its "(8)(0)" list). Every picture is copied byte for byte with
// its type, MIME type and description, the front cover first. Every result
// also carries the program's own mark (ResultMark: what it was made from and
// how), so a source without tags or pictures gives a result whose tag holds
// that frame alone.
namespace ResultTags {

// Writes the tag of `source` (a FLAC file, an ID3v2 tag ahead of its stream
// allowed; other audio files give what their tags hold) into the MP3 file
// `result`, replacing any tag it has, with `mark` as the program's mark. The
// source is only read. Empty when all
// went well; otherwise why not, in words ("the tags could not be written to
// the result"), and the result must not be kept.
QString copy(const QString& source, const QString& result, const ResultMark& mark);

} // namespace ResultTags

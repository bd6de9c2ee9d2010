#pragma once

#include <QByteArray>
#include <QString>

class ReadableFile;

// The program's mark on a result, in the window or by `tessarine --convert`: a
// TXXX frame of its own in the result's ID3v2 tag, description "Tessarine",
// whose text says what the result was made from and how:
//
//     result of Tessarine; source MD5 <32 hex digits>; 192 kbps
//     result of Tessarine; source MD5 <32 hex digits>; V2
//     result of Tessarine; source MD5 <32 hex digits>; V2; pictures at most 500 px
//     result of Tessarine; source MD5 <32 hex digits>; 192 kbps; folder cover <16 hex digits>
//
// The MD5 is the one the source's STREAMINFO states for its audio, in lower
// case (left out, with its "; ", when the source states none); then the
// constant bitrate asked in kbps, or the VBR level asked as V0 to V9. Then,
// each only when it holds: the size the result's pictures were made to fit
// (`--art-max`), and the folder cover the result carries because its source
// held no picture, named by the first 8 bytes of the cover file's SHA-256 in
// lower case, so that a changed cover can be told from the one embedded.
// Results of earlier versions carry "result of Tessarine" alone, or end at the
// level: they are ours all the same; the first tell neither source nor level,
// neither tells a picture size or a folder cover. A TXXX:Tessarine frame with
// any other text is not the mark. Taggers keep frames they do not know, so the
// mark survives later tag edits.
struct ResultMark {
    bool found = false;     // the tag carries the mark, older or newer
    bool ours = false;      // found, and the file belongs to the user running the program
    QByteArray sourceMd5;   // 16 bytes; empty when not recorded
    int kbps = 0;           // the constant bitrate asked; 0 when not recorded
    int vbr = -1;           // the VBR level asked, 0 to 9; -1 when not recorded
    int artMax = 0;         // the --art-max the result was made with; 0 when none
    QByteArray folderCover; // the 8-byte id of the folder cover embedded; empty when none

    // True when the mark says how the result was made (a newer mark).
    bool recordsLevel() const { return kbps > 0 || vbr >= 0; }

    // The mark of a result made now from a source whose STREAMINFO states
    // `sourceMd5` (empty: none), at `kbps`, or at VBR level `vbr` when >= 0.
    static ResultMark made(const QByteArray& sourceMd5, int kbps, int vbr);

    static QString description();
    // The frame's text for this mark (`found` and `ours` play no part); the
    // older form when no level is recorded.
    QString text() const;
    // The mark the text is, or one not found.
    static ResultMark parse(const QString& text);

    // Reads the mark of the file opened as `file`, through its descriptor; a
    // file not open (missing, a link, no regular file) carries none. `ours`
    // comes from the owner of that same descriptor.
    static ResultMark read(const ReadableFile& file);
};

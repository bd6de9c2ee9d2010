#include "convert/ResultTags.h"

#include "convert/CoverArt.h"
#include "convert/Reasons.h"
#include "system/DescriptorIo.h"
#include "system/FileIdentity.h"
#include "system/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/xiphcomment.h>

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ResultTags {

namespace {

// The language written with a comment and with lyrics: the one the common
// taggers write, which every player that reads these frames accepts.
const TagLib::ByteVector Language("eng");

// Room left after the frames, so that a tagger can edit the tag in place.
constexpr unsigned int Padding = 1024;

// One Vorbis comment field and the ID3v2.3 frame a tagger writes it as: the
// mapping of the common tagger (Picard's documented mapping), every field it
// gives a frame of its own. A field missing here keeps its name as a TXXX
// frame, as the tagger writes "REPLAYGAIN_TRACK_GAIN", "ASIN" or "WORK" (and
// MOOD, whose TMOO only ID3v2.4 has).
struct Mapping {
    const char* field;            // the Vorbis comment's name
    const char* frame;            // the ID3v2.3 frame
    const char* detail = nullptr; // the TXXX description, IPLS role or UFID owner
    const char* unless = nullptr; // a field that has this frame first when present
};

// Frames with a number and a total ("3/12") take the first field of theirs as
// the number, the others as its total. Several values of a text frame are one
// text joined with "/", as ID3v2.3 has them (genres too: "Rock/Electronic").
constexpr std::array<Mapping, 77> Frames = {{
    {"TITLE", "TIT2"},
    {"SUBTITLE", "TIT3"},
    {"GROUPING", "TIT1"}, // GRP1 only when a tagger is asked for iTunes' grouping
    {"ALBUM", "TALB"},
    {"DISCSUBTITLE", "TSST"},
    {"ARTIST", "TPE1"},
    {"ALBUMARTIST", "TPE2"},
    {"CONDUCTOR", "TPE3"},
    {"REMIXER", "TPE4"},
    {"COMPOSER", "TCOM"},
    {"LYRICIST", "TEXT"},
    {"GENRE", "TCON"},
    {"MEDIA", "TMED"},
    {"LABEL", "TPUB"},
    {"ORGANIZATION", "TPUB", nullptr, "LABEL"}, // the Vorbis standard's name for the label
    {"COPYRIGHT", "TCOP"},
    {"ENCODEDBY", "TENC"},
    {"ENCODERSETTINGS", "TSSE"},
    {"ISRC", "TSRC"},
    {"KEY", "TKEY"},
    {"BPM", "TBPM"},
    {"LANGUAGE", "TLAN"},
    {"COMPILATION", "TCMP"},
    {"ORIGINALFILENAME", "TOFN"},
    {"ARTISTSORT", "TSOP"},
    {"ALBUMSORT", "TSOA"},
    {"TITLESORT", "TSOT"},
    {"ALBUMARTISTSORT", "TSO2"},
    {"COMPOSERSORT", "TSOC"},
    {"MOVEMENTNAME", "MVNM"},
    {"TRACKNUMBER", "TRCK"},
    {"TRACKTOTAL", "TRCK"},
    {"TOTALTRACKS", "TRCK"},
    {"DISCNUMBER", "TPOS"},
    {"DISCTOTAL", "TPOS"},
    {"TOTALDISCS", "TPOS"},
    {"MOVEMENT", "MVIN"},
    {"MOVEMENTTOTAL", "MVIN"},
    {"DATE", "TYER"}, // the year, and the day and month as TDAT
    {"ORIGINALDATE", "TORY"},
    {"COMMENT", "COMM"},
    {"DESCRIPTION", "COMM", nullptr, "COMMENT"},
    {"LYRICS", "USLT"},
    {"UNSYNCEDLYRICS", "USLT", nullptr, "LYRICS"},
    {"WEBSITE", "WOAR"},
    {"LICENSE", "WCOP"}, // one URL; otherwise TXXX:LICENSE
    {"MUSICBRAINZ_TRACKID", "UFID", "http://musicbrainz.org"},
    {"ARRANGER", "IPLS", "arranger"},
    {"ENGINEER", "IPLS", "engineer"},
    {"PRODUCER", "IPLS", "producer"},
    {"DJMIXER", "IPLS", "DJ-mix"},
    {"MIXER", "IPLS", "mix"},
    {"PERFORMER", "IPLS"}, // "Name (role)": the role from the value
    {"WRITER", "TXXX", "Writer"},
    {"ARTISTS", "TXXX", "Artists"},
    {"RELEASECOUNTRY", "TXXX", "MusicBrainz Album Release Country"},
    {"RELEASESTATUS", "TXXX", "MusicBrainz Album Status"},
    {"RELEASETYPE", "TXXX", "MusicBrainz Album Type"},
    {"MUSICBRAINZ_ALBUMID", "TXXX", "MusicBrainz Album Id"},
    {"MUSICBRAINZ_ARTISTID", "TXXX", "MusicBrainz Artist Id"},
    {"MUSICBRAINZ_ALBUMARTISTID", "TXXX", "MusicBrainz Album Artist Id"},
    {"MUSICBRAINZ_RELEASEGROUPID", "TXXX", "MusicBrainz Release Group Id"},
    {"MUSICBRAINZ_RELEASETRACKID", "TXXX", "MusicBrainz Release Track Id"},
    {"MUSICBRAINZ_WORKID", "TXXX", "MusicBrainz Work Id"},
    {"MUSICBRAINZ_DISCID", "TXXX", "MusicBrainz Disc Id"},
    {"MUSICBRAINZ_ORIGINALARTISTID", "TXXX", "MusicBrainz Original Artist Id"},
    {"MUSICBRAINZ_ORIGINALALBUMID", "TXXX", "MusicBrainz Original Album Id"},
    {"MUSICBRAINZ_TRMID", "TXXX", "MusicBrainz TRM Id"},
    {"MUSICBRAINZ_ALBUMSTATUS", "TXXX", "MusicBrainz Album Status", "RELEASESTATUS"},
    {"MUSICBRAINZ_ALBUMTYPE", "TXXX", "MusicBrainz Album Type", "RELEASETYPE"},
    {"ACOUSTID_ID", "TXXX", "Acoustid Id"},
    {"ACOUSTID_FINGERPRINT", "TXXX", "Acoustid Fingerprint"},
    {"MUSICIP_PUID", "TXXX", "MusicIP PUID"},
    {"FINGERPRINT", "TXXX", "MusicMagic Fingerprint"}, // "MusicMagic Fingerprint {it}"
    // Pictures are copied as pictures; the FLAC encoder's name says nothing
    // true of the MP3.
    {"METADATA_BLOCK_PICTURE", ""},
    {"COVERART", ""},
    {"ENCODER", ""},
}};

// The source's fields by upper-case name, each with its values in order.
using Fields = QMap<QString, QStringList>;

// The words for a field of the source the result's tag does not hold, in the
// file's line: "tag TITLE not kept: why".
QString notKept(const QString& field, const QString& why) {
    return QStringLiteral("tag ") + field + QStringLiteral(" not kept: ") + why;
}

// The words for a value the result's tag holds up to its NUL character only.
QString notKeptPastNul(const QString& field) {
    return QStringLiteral("tag ") + field +
           QStringLiteral(" not kept past a NUL character: ID3v2.3 text ends there");
}

TagLib::String tagText(const QString& text) {
    return {text.toStdString(), TagLib::String::UTF8};
}

TagLib::FileName fileName(const QByteArray& encoded) {
    return encoded.constData();
}

// One picture of the source, as it is stored there.
struct Picture {
    TagLib::String mimeType;
    int type = 0;
    TagLib::String description;
    TagLib::ByteVector data;
};

Picture pictureOf(const TagLib::FLAC::Picture& picture) {
    return {picture.mimeType(), picture.type(), picture.description(), picture.data()};
}

// What the source says of itself: its fields and its pictures.
struct SourceTags {
    Fields fields;
    std::vector<Picture> pictures;
    QStringList notKept; // what of the source the result's tag cannot hold
    QString problem;     // why the source's tags could not be read
};

// A value as the source holds it: UTF-8 as Vorbis comments have it, or, when
// its bytes are not UTF-8, the Latin-1 text older taggers wrote.
QString textOf(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// One "NAME=value" comment of the source, its bytes as they are stored.
void takeComment(const QByteArray& comment, SourceTags& tags) {
    const qsizetype equals = comment.indexOf('=');
    if (equals <= 0) {
        const QString entry = QLatin1Char('"') + textOf(comment.left(40)) + QLatin1Char('"');
        tags.notKept << notKept(entry, equals < 0 ? QStringLiteral("it has no \"=\" after a name")
                                                  : QStringLiteral("it has no name"));
        return;
    }
    const QString name = textOf(comment.left(equals)).toUpper();
    QByteArray value = comment.mid(equals + 1);
    // ID3v2.3 text ends at a NUL: what comes before it is kept.
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0) {
        value.truncate(nul);
        tags.notKept << (value.isEmpty() ? notKept(name, QStringLiteral("its value begins with "
                                                                        "a NUL character"))
                                         : notKeptPastNul(name));
    }
    if (!value.isEmpty()) {
        tags.fields[name] << textOf(value);
    }
}

// libFLAC's decoder reading a source's comments from the program's own
// descriptor of it (at `at`), so that what is read is the file that was judged.
struct CommentReading {
    const ReadableFile* file = nullptr;
    qint64 at = 0;
    SourceTags* tags = nullptr;
    bool found = false;
};

FLAC__StreamDecoderReadStatus readForComments(const FLAC__StreamDecoder* /*decoder*/,
                                              FLAC__byte buffer[], size_t* bytes, void* client) {
    CommentReading& reading = *static_cast<CommentReading*>(client);
    const std::optional<QByteArray> read = reading.file->readAt(reading.at, qint64(*bytes));
    *bytes = read ? size_t(read->size()) : 0;
    if (!read) {
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    if (read->isEmpty()) {
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    std::memcpy(buffer, read->constData(), *bytes);
    reading.at += read->size();
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

void commentsMet(const FLAC__StreamDecoder* /*decoder*/, const FLAC__StreamMetadata* block,
                 void* client) {
    CommentReading& reading = *static_cast<CommentReading*>(client);
    if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT || reading.found) {
        return;
    }
    reading.found = true;
    const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = comments.comments[i];
        takeComment(QByteArray(reinterpret_cast<const char*>(entry.entry), qsizetype(entry.length)),
                    *reading.tags);
    }
}

// Only the metadata is read: the first audio frame ends the reading.
FLAC__StreamDecoderWriteStatus noAudio(const FLAC__StreamDecoder* /*decoder*/,
                                       const FLAC__Frame* /*frame*/,
                                       const FLAC__int32* const /*buffer*/[], void* /*client*/) {
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void noteNoError(const FLAC__StreamDecoder* /*decoder*/, FLAC__StreamDecoderErrorStatus /*status*/,
                 void* /*client*/) {}

// The Vorbis comments of a FLAC file byte for byte, as libFLAC reads them
// (TagLib drops a value that is not UTF-8 and cuts one at a NUL). Other
// metadata blocks are skipped unread, a broken picture among them. False when
// the file has none.
bool readComments(const ReadableFile& file, SourceTags& tags) {
    CommentReading reading{&file, 0, &tags, false};
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    if (!decoder) {
        return false;
    }
    FLAC__stream_decoder_set_metadata_ignore_all(decoder.get());
    FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (FLAC__stream_decoder_init_stream(decoder.get(), &readForComments, nullptr, nullptr, nullptr,
                                         nullptr, &noAudio, &commentsMet, &noteNoError,
                                         &reading) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return false;
    }
    FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    return reading.found;
}

Fields fieldsOf(const TagLib::PropertyMap& properties) {
    Fields fields;
    for (const auto& [key, values] : properties) {
        for (const TagLib::String& value : values) {
            fields[QString::fromStdString(key.upper().to8Bit(true))]
                << QString::fromStdString(value.to8Bit(true));
        }
    }
    return fields;
}

// The source's tags, read through the program's own descriptor of it, judged
// a regular file before a byte is read: a FIFO put in the source's place is
// never waited on.
SourceTags readSource(const ReadableFile& file) {
    SourceTags tags;
    const QString unreadable = QStringLiteral("the tags of the source could not be read");
    const int copy = file.isOpen() ? DescriptorIo::duplicate(file.descriptor()) : -1;
    if (copy < 0) {
        tags.problem = unreadable;
        return tags;
    }
    TagLib::FileStream stream(copy, true); // never written; closes its copy
    if (!stream.isOpen()) {
        DescriptorIo::close(copy); // not taken over
        tags.problem = unreadable;
        return tags;
    }
    if (TagLib::FLAC::File::isSupported(&stream)) {
        TagLib::FLAC::File flac(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!flac.isValid()) {
            tags.problem = unreadable;
            return tags;
        }
        // Its Vorbis comments, or, when it has none, an ID3 tag it carries.
        if (!readComments(file, tags)) {
            tags.fields = fieldsOf(flac.properties());
        }
        for (const TagLib::FLAC::Picture* picture : flac.pictureList()) {
            tags.pictures.push_back(pictureOf(*picture));
        }
        if (TagLib::Ogg::XiphComment* comment = flac.xiphComment(); comment != nullptr) {
            for (const TagLib::FLAC::Picture* picture : comment->pictureList()) {
                tags.pictures.push_back(pictureOf(*picture));
            }
        }
        return tags;
    }
    // Other audio ffmpeg reads: whatever fields its tags hold.
    stream.seek(0);
    const TagLib::FileRef other(&stream, false);
    if (!other.isNull()) {
        tags.fields = fieldsOf(other.file()->properties());
    }
    return tags;
}

void addText(TagLib::ID3v2::Tag& tag, const char* id, const QString& text) {
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id),
                                                                          TagLib::String::UTF8);
    frame->setText(tagText(text));
    tag.addFrame(frame.release());
}

void addUserText(TagLib::ID3v2::Tag& tag, const TagLib::String& name,
                 const TagLib::StringList& values) {
    auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
    frame->setDescription(name);
    frame->setText(values);
    tag.addFrame(frame.release());
}

void addUserText(TagLib::ID3v2::Tag& tag, const QString& name, const QString& text) {
    addUserText(tag, tagText(name), TagLib::StringList(tagText(text)));
}

// A comment or the lyrics: in the common language, without a description.
void addProse(TagLib::ID3v2::Tag& tag, const QString& frameId, const QString& text) {
    if (frameId == QLatin1String("COMM")) {
        auto frame = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::UTF8);
        frame->setLanguage(Language);
        frame->setText(tagText(text));
        tag.addFrame(frame.release());
        return;
    }
    auto frame = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF8);
    frame->setLanguage(Language);
    frame->setText(tagText(text));
    tag.addFrame(frame.release());
}

void addUrl(TagLib::ID3v2::Tag& tag, const char* id, const QString& url) {
    auto frame = std::make_unique<TagLib::ID3v2::UrlLinkFrame>(TagLib::ByteVector(id));
    frame->setUrl(tagText(url));
    tag.addFrame(frame.release());
}

bool isDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// "3" and a total of "12" make "3/12"; a number that holds its total already
// ("3/12") keeps it as it is.
QString numberWithTotal(const QString& number, const QString& total) {
    if (total.isEmpty() || number.contains(QLatin1Char('/'))) {
        return number;
    }
    return number + QLatin1Char('/') + total;
}

// A performer as taggers write one, "Name (role)": the role and the name.
std::pair<QString, QString> performerOf(const QString& value) {
    static const QRegularExpression withRole(QStringLiteral("^(.*\\S)\\s*\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = withRole.match(value);
    if (match.hasMatch()) {
        return {match.captured(2), match.captured(1)};
    }
    return {QStringLiteral("performer"), value};
}

// The fields of the source that go into one frame, in the table's order.
struct FrameFields {
    QByteArray frame;
    std::vector<std::pair<const Mapping*, QStringList>> fields;
};

// The DATE as ID3v2.3 has it: the year as TYER, day and month as TDAT
// ("1999-04-01": TYER 1999, TDAT 0104); the original year as TORY. Anything
// else keeps its field's name as a TXXX frame.
void addDate(TagLib::ID3v2::Tag& tag, const QString& field, const QStringList& values,
             QStringList& notes) {
    const QString& date = values.front();
    const QString year = date.left(4);
    if (!isDigits(year)) {
        addUserText(tag, field, values.join(QLatin1Char('/')));
        return;
    }
    if (values.size() > 1) {
        notes << notKept(field, QStringLiteral("ID3v2.3 holds one date; the first is kept"));
    }
    if (field == QLatin1String("ORIGINALDATE")) {
        addText(tag, "TORY", year);
        return;
    }
    addText(tag, "TYER", year);
    if (date.size() >= 10 && date.at(4) == QLatin1Char('-') && date.at(7) == QLatin1Char('-') &&
        isDigits(date.mid(5, 2)) && isDigits(date.mid(8, 2))) {
        addText(tag, "TDAT", date.mid(8, 2) + date.mid(5, 2));
    }
}

// The involved people list: role and name, role and name, the performers'
// roles ("guitar") as their values name them.
void addPeople(TagLib::ID3v2::Tag& tag, const FrameFields& group) {
    TagLib::StringList people;
    for (const auto& [mapping, values] : group.fields) {
        for (const QString& value : values) {
            const auto [role, name] = mapping->detail != nullptr
                                          ? std::pair(QString::fromLatin1(mapping->detail), value)
                                          : performerOf(value);
            people.append(tagText(role));
            people.append(tagText(name));
        }
    }
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(
        TagLib::ByteVector("IPLS"), TagLib::String::UTF8);
    frame->setText(people);
    tag.addFrame(frame.release());
}

// One frame from the fields the table gives it; false when the frame cannot
// hold them and they keep their names as TXXX frames.
bool addFrame(TagLib::ID3v2::Tag& tag, const FrameFields& group, QStringList& notes) {
    const QByteArray& id = group.frame;
    const auto& [mapping, values] = group.fields.front();
    const QString joined = values.join(QLatin1Char('/'));
    if (id == "TRCK" || id == "TPOS" || id == "MVIN") {
        if (mapping != &*std::find_if(Frames.begin(), Frames.end(),
                                      [&](const Mapping& m) { return id == m.frame; })) {
            return false; // a total without its number
        }
        const QString total =
            group.fields.size() > 1 ? group.fields.at(1).second.front() : QString();
        addText(tag, id.constData(), numberWithTotal(values.front(), total));
    } else if (id == "TYER" || id == "TORY") {
        addDate(tag, QString::fromLatin1(mapping->field), values, notes);
    } else if (id == "COMM" || id == "USLT") {
        addProse(tag, QString::fromLatin1(id), values.join(QLatin1Char('\n')));
    } else if (id == "UFID") {
        if (values.size() > 1) {
            notes << notKept(QString::fromLatin1(mapping->field),
                             QStringLiteral("ID3v2.3 holds one identifier; the first is kept"));
        }
        tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame(
            mapping->detail, TagLib::ByteVector(values.front().toStdString().c_str())));
    } else if (id == "WOAR") {
        for (const QString& url : values) {
            addUrl(tag, "WOAR", url); // one frame each, as ID3v2.3 has several
        }
    } else if (id == "WCOP") {
        if (values.size() > 1 || !values.front().contains(QStringLiteral("://"))) {
            return false;
        }
        addUrl(tag, "WCOP", values.front());
    } else if (id == "IPLS") {
        addPeople(tag, group);
    } else if (id == "TXXX") {
        // A fingerprint's value starts with the fingerprint's name, which the
        // frame's description holds.
        const QString prefix = QString::fromLatin1(mapping->detail) + QLatin1Char(' ');
        QString text = joined;
        if (qstrcmp(mapping->field, "FINGERPRINT") == 0 && text.startsWith(prefix)) {
            text.remove(0, prefix.size());
        }
        addUserText(tag, QString::fromLatin1(mapping->detail), text);
    } else {
        addText(tag, id.constData(), joined);
    }
    return true;
}

// The frames of the source's fields, as the table maps them; the fields it
// does not map keep their names as TXXX frames.
void addFields(TagLib::ID3v2::Tag& tag, const Fields& fields, QStringList& notes) {
    std::vector<FrameFields> groups;
    QSet<QString> mapped;
    for (const Mapping& mapping : Frames) {
        const QString field = QString::fromLatin1(mapping.field);
        if (!fields.contains(field) ||
            (mapping.unless != nullptr && fields.contains(QString::fromLatin1(mapping.unless)))) {
            continue;
        }
        mapped.insert(field);
        if (*mapping.frame == '\0') {
            continue; // not a field of the result
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const FrameFields& g) {
            return g.frame == mapping.frame && g.frame != "TXXX";
        });
        if (group == groups.end()) {
            group = groups.insert(groups.end(), FrameFields{mapping.frame, {}});
        }
        group->fields.emplace_back(&mapping, fields.value(field));
    }
    for (const FrameFields& group : groups) {
        if (!addFrame(tag, group, notes)) {
            for (const auto& [mapping, values] : group.fields) {
                mapped.remove(QString::fromLatin1(mapping->field));
            }
        }
    }
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        if (!mapped.contains(field.key())) {
            addUserText(tag, field.key(), field.value().join(QLatin1Char('/')));
        }
    }
}

void fillTag(TagLib::ID3v2::Tag& tag, const SourceTags& source, QStringList& notes) {
    addFields(tag, source.fields, notes);
    // The front cover first, the others in the source's order.
    std::vector<Picture> pictures = source.pictures;
    std::stable_partition(pictures.begin(), pictures.end(), [](const Picture& picture) {
        return picture.type == TagLib::FLAC::Picture::FrontCover;
    });
    for (const Picture& picture : pictures) {
        auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        frame->setMimeType(picture.mimeType);
        // FLAC and ID3v2 number the picture types alike.
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
        frame->setDescription(picture.description);
        frame->setPicture(picture.data);
        tag.addFrame(frame.release());
    }
}

QByteArray bytesOf(const TagLib::ByteVector& bytes) {
    return {bytes.data(), qsizetype(bytes.size())};
}

TagLib::ByteVector vectorOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<unsigned int>(bytes.size())};
}

// The pictures the result holds, as the rule asks: the folder cover as the
// front cover when the source has none, each fitted to the size asked. True
// when the folder cover was taken.
bool applyRule(std::vector<Picture>& pictures, const PictureRule& rule, QStringList& notes) {
    const bool fromFolder = pictures.empty() && rule.folderCover.found();
    if (fromFolder) {
        pictures.push_back({tagText(rule.folderCover.mime), TagLib::FLAC::Picture::FrontCover,
                            TagLib::String(), vectorOf(rule.folderCover.bytes)});
    }
    for (Picture& picture : pictures) {
        const CoverArt::Fitted fitted = CoverArt::fit(bytesOf(picture.data), rule.artMax);
        if (fitted.scaled()) {
            picture.data = vectorOf(fitted.bytes);
            picture.mimeType = tagText(fitted.mime);
        } else if (fitted.notFitted) {
            notes << QStringLiteral("picture of type %1 not made to fit %2 px: it could not be "
                                    "read as an image, and is kept as it is")
                         .arg(picture.type)
                         .arg(rule.artMax);
        }
    }
    return fromFolder;
}

// TagLib lets only a frame's own tag set the ID3v2 version the frame is
// rendered for; reached here through a class of the frame's kind.
struct FrameVersion : TagLib::ID3v2::Frame {
    static void set(TagLib::ID3v2::Frame& frame, unsigned int version) {
        (frame.*(&FrameVersion::header))()->setVersion(version);
    }
};

// The tag as ID3v2.3 bytes, every frame as the table made it. TagLib's own
// ID3v2.3 rendering drops the frames ID3v2.3 did not define, among them TSST,
// which the tagger writes for the disc subtitle in ID3v2.3 tags too, and turns
// several genres into "(17)(52)", which most players read as the first genre
// alone. The frames here are made for ID3v2.3 already: dates as TYER and
// TDAT, people as IPLS.
TagLib::ByteVector version3Bytes(const TagLib::ID3v2::Tag& tag) {
    TagLib::ByteVector frames;
    for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
        FrameVersion::set(*frame, 3);
        frames.append(frame->render());
    }
    frames.append(TagLib::ByteVector(Padding, '\0'));
    TagLib::ID3v2::Header header;
    header.setMajorVersion(3);
    header.setTagSize(frames.size());
    return header.render() + frames;
}

// The bytes of the file that are not tags: its audio.
long audioBytesOf(TagLib::MPEG::File& mp3) {
    long bytes = mp3.length();
    if (mp3.hasID3v2Tag()) {
        bytes -= long(mp3.ID3v2Tag()->header()->completeTagSize());
    }
    if (mp3.hasID3v1Tag()) {
        bytes -= 128;
    }
    if (mp3.hasAPETag()) {
        bytes -= long(mp3.APETag()->footer()->completeTagSize());
    }
    return bytes;
}

// Where the result is written: a path, or a descriptor the caller holds. Each
// open() gives a stream of its own (TagLib closes what it is given, so a
// descriptor is duplicated first); null when none can be had.
struct Place {
    QByteArray name;
    int fd = -1;

    std::unique_ptr<TagLib::FileStream> open() const {
        if (fd < 0) {
            return std::make_unique<TagLib::FileStream>(fileName(name), false);
        }
        const int copy = DescriptorIo::duplicate(fd);
        if (copy < 0) {
            return nullptr;
        }
        auto stream = std::make_unique<TagLib::FileStream>(copy, false);
        if (!stream->isOpen()) {
            DescriptorIo::close(copy); // not taken over
            return nullptr;
        }
        return stream;
    }
};

// Whether the file holds the audio it held and the tag it was given whole:
// a write that ran out of room is not always told to the writer.
bool isWritten(const Place& place, long audioBytes, unsigned int frames) {
    const std::unique_ptr<TagLib::FileStream> stream = place.open();
    if (!stream) {
        return false;
    }
    TagLib::MPEG::File written(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    if (!written.isValid() || written.firstFrameOffset() < 0 || written.hasID3v1Tag() ||
        written.hasAPETag() || audioBytesOf(written) != audioBytes) {
        return false;
    }
    return written.hasID3v2Tag() == (frames > 0);
}

// Writes the tag into the file; false when TagLib says it could not. The file
// is closed on return.
bool writeTag(const Place& place, const SourceTags& tags, const ResultMark& mark, long& audioBytes,
              unsigned int& frames, bool& opened, QStringList& notes) {
    const std::unique_ptr<TagLib::FileStream> stream = place.open();
    if (!stream) {
        opened = false;
        return false;
    }
    TagLib::MPEG::File mp3(stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
    opened = mp3.isOpen() && mp3.isValid() && !mp3.readOnly() && mp3.firstFrameOffset() >= 0;
    if (!opened) {
        return false;
    }
    audioBytes = audioBytesOf(mp3);
    // One fresh tag: whatever an encoder wrote goes.
    TagLib::ID3v2::Tag fresh;
    TagLib::ID3v2::Tag* tag = &fresh;
    fillTag(*tag, tags, notes);
    // The program's own mark, by which `--convert` knows a result it may replace.
    addUserText(
        *tag, TagLib::String(ResultMark::description().toStdString(), TagLib::String::UTF8),
        TagLib::StringList(TagLib::String(mark.text().toStdString(), TagLib::String::UTF8)));
    frames = tag->frameList().size();
    // The encoder's tags go, ID3v1 and APE tags with them; an empty tag is
    // not written.
    if (!mp3.strip(TagLib::MPEG::File::AllTags)) {
        return false;
    }
    if (frames > 0) {
        mp3.insert(version3Bytes(*tag), 0, 0);
    }
    return true;
}

// The tag step into the result at `place`; `folder` names where it is for the
// words of a full disk.
Written copyInto(const ReadableFile& source, const Place& place, const QString& folder,
                 const ResultMark& mark, const PictureRule& rule) {
    SourceTags tags = readSource(source);
    if (!tags.problem.isEmpty()) {
        return {tags.problem, {}};
    }
    long audioBytes = 0;
    unsigned int frames = 0;
    bool opened = false;
    QStringList notes = tags.notKept;
    ResultMark made = mark;
    made.artMax = qMax(rule.artMax, 0);
    made.folderCover = applyRule(tags.pictures, rule, notes) ? rule.folderCover.id : QByteArray();
    const bool saved = writeTag(place, tags, made, audioBytes, frames, opened, notes);
    if (!opened) {
        return {QStringLiteral("the tags could not be written to the result (it cannot be "
                               "opened as an MP3 file)"),
                {}};
    }
    if (!saved || !isWritten(place, audioBytes, frames)) {
        if (hasLessRoomThan(folder, Reasons::FullDiskRoom)) {
            return {Reasons::diskFull(QStringLiteral("writing the tags in ") + folder), {}};
        }
        return {QStringLiteral("the tags could not be written to the result"), {}};
    }
    return {QString(), notes};
}

} // namespace

Written copy(const QString& source, const QString& result, const ResultMark& mark,
             const PictureRule& pictures) {
    return copyInto(ReadableFile(source, ReadableFile::Rule::Source),
                    Place{QFile::encodeName(result), -1}, QFileInfo(result).path(), mark, pictures);
}

Written copy(const QString& source, int resultFd, const QString& resultFolder,
             const ResultMark& mark, const PictureRule& pictures) {
    return copy(ReadableFile(source, ReadableFile::Rule::Source), resultFd, resultFolder, mark,
                pictures);
}

Written copy(const ReadableFile& source, int resultFd, const QString& resultFolder,
             const ResultMark& mark, const PictureRule& pictures) {
    return copyInto(source, Place{QByteArray(), resultFd}, resultFolder, mark, pictures);
}

} // namespace ResultTags

#include "convert/ResultTags.h"

#include "convert/Reasons.h"
#include "system/FileIdentity.h"

#include <QFile>
#include <QFileInfo>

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
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace ResultTags {

namespace {

// The language written with a comment and with lyrics: the one the common
// taggers write, which every player that reads these frames accepts.
const TagLib::ByteVector Language("eng");

// Fields whose ID3v2.4 frames ID3v2.3 does not have (TDRL, TDTG, TMOO, TPRO,
// TSST): kept as TXXX frames of their own names, as any other field.
constexpr std::array<const char*, 5> OnlyInVersion4 = {"RELEASEDATE", "TAGGINGDATE", "MOOD",
                                                       "PRODUCEDNOTICE", "DISCSUBTITLE"};

// The TXXX descriptions of the MusicBrainz identifiers as their own tagger
// writes and reads them.
constexpr std::array<std::pair<const char*, const char*>, 12> TaggerNames = {{
    {"MUSICBRAINZ ALBUM ID", "MusicBrainz Album Id"},
    {"MUSICBRAINZ ARTIST ID", "MusicBrainz Artist Id"},
    {"MUSICBRAINZ ALBUM ARTIST ID", "MusicBrainz Album Artist Id"},
    {"MUSICBRAINZ ALBUM RELEASE COUNTRY", "MusicBrainz Album Release Country"},
    {"MUSICBRAINZ ALBUM STATUS", "MusicBrainz Album Status"},
    {"MUSICBRAINZ ALBUM TYPE", "MusicBrainz Album Type"},
    {"MUSICBRAINZ RELEASE GROUP ID", "MusicBrainz Release Group Id"},
    {"MUSICBRAINZ RELEASE TRACK ID", "MusicBrainz Release Track Id"},
    {"MUSICBRAINZ WORK ID", "MusicBrainz Work Id"},
    {"ACOUSTID ID", "Acoustid Id"},
    {"ACOUSTID FINGERPRINT", "Acoustid Fingerprint"},
    {"MUSICIP PUID", "MusicIP PUID"},
}};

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
    TagLib::PropertyMap fields;
    std::vector<Picture> pictures;
    QString problem; // why the source's tags could not be read
};

SourceTags readSource(const QString& path) {
    SourceTags tags;
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileStream stream(fileName(name), true); // never written
    if (!stream.isOpen()) {
        tags.problem = QStringLiteral("the tags of the source could not be read");
        return tags;
    }
    if (TagLib::FLAC::File::isSupported(&stream)) {
        TagLib::FLAC::File flac(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!flac.isValid()) {
            tags.problem = QStringLiteral("the tags of the source could not be read");
            return tags;
        }
        // Its Vorbis comments, or, when it has none, an ID3 tag it carries.
        tags.fields = flac.properties();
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
        tags.fields = other.file()->properties();
    }
    return tags;
}

// "3" and a total of "12" make "3/12"; a number that has its total already
// keeps it.
void joinTotal(TagLib::PropertyMap& fields, const char* numberKey,
               std::initializer_list<const char*> totalKeys) {
    for (const char* totalKey : totalKeys) {
        const auto total = fields.find(totalKey);
        if (total == fields.end()) {
            continue;
        }
        const auto number = fields.find(numberKey);
        if (number != fields.end() && !number->second.isEmpty() &&
            number->second.front().find("/") == -1 && !total->second.isEmpty()) {
            number->second =
                TagLib::StringList(number->second.front() + "/" + total->second.front());
            fields.erase(total->first);
        }
    }
}

// The fields as ID3v2.3 holds them: totals with their numbers, several values
// as one text.
TagLib::PropertyMap forVersion3(TagLib::PropertyMap fields) {
    // A description in place of a comment, as the Vorbis comment standard names it.
    if (!fields.contains("COMMENT") && fields.contains("DESCRIPTION")) {
        fields.insert("COMMENT", fields["DESCRIPTION"]);
        fields.erase("DESCRIPTION");
    }
    // The FLAC encoder's name says nothing true of the MP3.
    fields.erase("ENCODER");
    joinTotal(fields, "TRACKNUMBER", {"TRACKTOTAL", "TOTALTRACKS"});
    joinTotal(fields, "DISCNUMBER", {"DISCTOTAL", "TOTALDISCS"});
    for (auto& field : fields) {
        const TagLib::String& key = field.first;
        if (field.second.size() < 2 || key == "GENRE") {
            continue; // genres go as ID3v2.3's list of them
        }
        const bool prose = key == "COMMENT" || key.startsWith("COMMENT:") || key == "LYRICS" ||
                           key.startsWith("LYRICS:");
        field.second = TagLib::StringList(field.second.toString(prose ? "\n" : "/"));
    }
    return fields;
}

void addUserText(TagLib::ID3v2::Tag& tag, const TagLib::String& name,
                 const TagLib::StringList& values) {
    auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
    frame->setDescription(name);
    frame->setText(values);
    tag.addFrame(frame.release());
}

void fillTag(TagLib::ID3v2::Tag& tag, const SourceTags& source) {
    TagLib::PropertyMap fields = forVersion3(source.fields);
    TagLib::PropertyMap userText;
    for (const char* key : OnlyInVersion4) {
        if (fields.contains(key)) {
            userText.insert(key, fields[key]);
            fields.erase(key);
        }
    }
    tag.setProperties(fields);
    for (const auto& field : userText) {
        addUserText(tag, field.first, field.second);
    }
    for (TagLib::ID3v2::Frame* frame : tag.frameList("TXXX")) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text == nullptr) {
            continue;
        }
        const TagLib::String upper = text->description().upper();
        for (const auto& [known, written] : TaggerNames) {
            if (upper == known) {
                text->setDescription(written);
            }
        }
    }
    for (TagLib::ID3v2::Frame* frame : tag.frameList("COMM")) {
        if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            comment->setLanguage(Language);
        }
    }
    for (TagLib::ID3v2::Frame* frame : tag.frameList("USLT")) {
        if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            lyrics->setLanguage(Language);
            if (lyrics->description() == "LYRICS") {
                lyrics->setDescription(TagLib::String()); // the plain lyrics
            }
        }
    }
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

// Whether the file holds the audio it held and the tag it was given whole:
// a write that ran out of room is not always told to the writer.
bool isWritten(const QByteArray& name, long audioBytes, unsigned int frames) {
    TagLib::MPEG::File written(fileName(name), false);
    if (!written.isValid() || written.firstFrameOffset() < 0 || written.hasID3v1Tag() ||
        written.hasAPETag() || audioBytesOf(written) != audioBytes) {
        return false;
    }
    return written.hasID3v2Tag() == (frames > 0);
}

// Writes the tag into the file; false when TagLib says it could not. The file
// is closed on return.
bool writeTag(const QByteArray& name, const SourceTags& tags, const ResultMark& mark,
              long& audioBytes, unsigned int& frames, bool& opened) {
    TagLib::MPEG::File mp3(fileName(name), false);
    opened = mp3.isOpen() && mp3.isValid() && !mp3.readOnly() && mp3.firstFrameOffset() >= 0;
    if (!opened) {
        return false;
    }
    audioBytes = audioBytesOf(mp3);
    // One fresh tag: whatever an encoder wrote goes.
    TagLib::ID3v2::Tag* tag = mp3.ID3v2Tag(true);
    // Removed one by one from the tag's own list: a copy of that list would
    // share it, and the tag's list, parted from the copy at the first removal,
    // would no longer delete the frames it holds.
    while (!tag->frameList().isEmpty()) {
        tag->removeFrame(tag->frameList().front());
    }
    fillTag(*tag, tags);
    // The program's own mark, by which `--convert` knows a result it may replace.
    addUserText(
        *tag, TagLib::String(ResultMark::description().toStdString(), TagLib::String::UTF8),
        TagLib::StringList(TagLib::String(mark.text().toStdString(), TagLib::String::UTF8)));
    frames = tag->frameList().size();
    // An empty tag is not written; ID3v1 and APE tags are removed.
    return mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                    TagLib::File::DoNotDuplicate);
}

} // namespace

QString copy(const QString& source, const QString& result, const ResultMark& mark) {
    const SourceTags tags = readSource(source);
    if (!tags.problem.isEmpty()) {
        return tags.problem;
    }
    const QByteArray name = QFile::encodeName(result);
    long audioBytes = 0;
    unsigned int frames = 0;
    bool opened = false;
    const bool saved = writeTag(name, tags, mark, audioBytes, frames, opened);
    if (!opened) {
        return QStringLiteral("the tags could not be written to the result (it cannot be "
                              "opened as an MP3 file)");
    }
    if (!saved || !isWritten(name, audioBytes, frames)) {
        const QString folder = QFileInfo(result).path();
        if (hasLessRoomThan(folder, Reasons::FullDiskRoom)) {
            return Reasons::diskFull(QStringLiteral("writing the tags in ") + folder);
        }
        return QStringLiteral("the tags could not be written to the result");
    }
    return QString();
}

} // namespace ResultTags

/*
 * Rewrites a mirror result's tags without re-encoding. It first checks that the existing result is
 * still ours and was made from the audio the source holds now. It then copies the result's audio
 * frames into the pending file and has ResultTags write the new tag and mark before them. Finally
 * it verifies that the frames after the new tag match, byte for byte, what was copied. digestAt
 * supports that last check by hashing a range read back through the pending descriptor. Every
 * failure returns NotConverted with a reason.
 */
#include "convert/parallel/TagRefresh.h"

#include "convert/FlacHeader.h"
#include "convert/Id3v2Length.h"
#include "convert/Mp3Facts.h"
#include "convert/Reasons.h"
#include "convert/ResultMark.h"
#include "convert/ResultTags.h"
#include "convert/parallel/ExistingResult.h"
#include "system/AppError.h"
#include "system/DescriptorIo.h"
#include "system/RegularFile.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace TagRefresh {

namespace {

constexpr qint64 Chunk = qint64(1) << 20;

// The SHA-256 of `length` bytes at `offset` of the file open at `fd`; empty
// when they cannot all be read.
QByteArray digestAt(int fd, qint64 offset, qint64 length) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The buffer holds at least one byte, so a length of 0 still gives a valid buffer; the loop
    // then does not run and the digest of no bytes is returned.
    QByteArray buffer(int(qMin(Chunk, qMax<qint64>(length, 1))), Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const qint64 n = DescriptorIo::readAt(fd, offset + done, buffer.data(),
                                              qMin<qint64>(buffer.size(), length - done));
        // A short file or a read error gives an empty result, which never equals a 32-byte digest,
        // so the caller reports a failure.
        if (n <= 0) {
            return QByteArray();
        }
        hash.addData(QByteArrayView(buffer.constData(), n));
        done += n;
    }
    return hash.result();
}

} // namespace

FileOutcome refresh(const QString& input, const QString& output, int pendingFd,
                    const InProcess::Asked& asked, const ResultTags::PictureRule& pictures) {
    FileOutcome outcome{input, output, FileOutcome::State::NotConverted, {}};
    const QString folder = QFileInfo(output).absolutePath();
    // Judged again through the descriptor its frames are copied from.
    const ReadableFile result(output, ReadableFile::Rule::Result);
    const FlacHeader::Format format = FlacHeader::read(input);
    const ResultMark mark = ResultMark::read(result);
    // The result is checked again just before copying: it must be open, marked as ours, made as
    // asked, and carry the source's current non-empty MD5.
    if (!result.isOpen() || !mark.ours || !ExistingResult::madeAsAsked(mark, asked) ||
        format.md5.isEmpty() || mark.sourceMd5 != format.md5) {
        outcome.reason = QStringLiteral("the result changed while its tags were refreshed");
        return outcome;
    }
    // The audio: after the ID3v2 tag, up to an ID3v1 tag a tagger may have
    // added (the new ID3v2 tag holds everything).
    const qint64 start = id3v2Length(result.readAt(0, 10).value_or(QByteArray()));
    qint64 end = result.size();
    // An ID3v1 tag is the last 128 bytes, starting with "TAG". With a size of 5000 and an audio
    // start of 1000, the end becomes 4872.
    if (end - start >= 128 && result.readAt(end - 128, 3).value_or(QByteArray()) == "TAG") {
        end -= 128;
    }
    if (end <= start) {
        outcome.reason = QStringLiteral("the result holds no audio");
        return outcome;
    }
    QCryptographicHash copied(QCryptographicHash::Sha256);
    // Frames go to the pending file from offset 0 (at - start), and the same bytes feed the digest
    // used for the final check.
    for (qint64 at = start; at < end; at += Chunk) {
        const std::optional<QByteArray> bytes = result.readAt(at, qMin(Chunk, end - at));
        // An empty read counts as a failure, so the loop cannot stall on a short file.
        if (!bytes || bytes->isEmpty()) {
            outcome.reason = QStringLiteral("the result could not be read");
            return outcome;
        }
        const int error =
            DescriptorIo::writeAllAt(pendingFd, at - start, bytes->constData(), bytes->size());
        if (error != 0) {
            // A non-zero value from writeAllAt is treated as an errno.
            outcome.reason = Reasons::cannotWriteIn(AppError::fromErrno(error), folder);
            return outcome;
        }
        copied.addData(*bytes);
    }
    const ResultTags::Written tags = ResultTags::copy(
        input, pendingFd, folder, ResultMark::made(format.md5, asked.kbps, asked.vbr), pictures);
    if (!tags.failure.isEmpty()) {
        outcome.reason = tags.failure;
        return outcome;
    }
    // The frames behind the new tag are the frames copied, byte for byte.
    QByteArray head(10, '\0');
    const qint64 headRead = DescriptorIo::readAt(pendingFd, 0, head.data(), head.size());
    // A short read of the new head is passed on as empty bytes.
    const qint64 newStart = id3v2Length(headRead == 10 ? head : QByteArray());
    const qint64 newSize = DescriptorIo::sizeOf(pendingFd);
    // The file after the new tag must be exactly as long as the frames, and hash the same. With
    // 3872 bytes of frames and a new 2048-byte tag, newSize must be 5920.
    if (newSize - newStart != end - start ||
        digestAt(pendingFd, newStart, end - start) != copied.result()) {
        outcome.reason = QStringLiteral("the tags could not be written to the result");
        return outcome;
    }
    outcome.state = FileOutcome::State::Refreshed;
    // The bitrate is read from the old result, whose frames the new one holds unchanged.
    outcome.kbps = Mp3Facts::read(result).kbps;
    outcome.noteTagsNotKept(tags.notKept);
    return outcome;
}

} // namespace TagRefresh

/*
 * Decodes a whole MP3 from an open file's descriptor with libmpg123 to count samples per channel
 * and learn the rate and channels. The handle is owned by a unique_ptr whose HandleEnd closes and
 * deletes it on every return. Reads go into a 64 KiB buffer until MPG123_DONE or the first other
 * failing result.
 */
#include "convert/Mp3Decode.h"

#include "system/RegularFile.h"

#include <mpg123.h>

#include <memory>
#include <vector>

namespace Mp3Decode {

namespace {

struct HandleEnd {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

} // namespace

Reading whole(const ReadableFile& file) {
    Reading reading;
    if (!file.isOpen() || mpg123_init() != MPG123_OK) {
        // Every early return leaves `opened` false, which `clean()` rejects.
        return reading;
    }
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, HandleEnd> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        return reading;
    }
    // Gapless on; quiet; a stream that loses its way is an error, not skipped over.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_RESYNC,
                 0.0);
    // From the start of the descriptor the file was judged by; libmpg123 only
    // reads and seeks it.
    if (mpg123_open_fd(handle.get(), file.descriptor()) != MPG123_OK ||
        mpg123_seek(handle.get(), 0, SEEK_SET) < 0) {
        return reading;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        // The format is read on a new-format result, or when data arrives before any format was
        // known.
        if (result == MPG123_NEW_FORMAT || (done > 0 && channels == 0)) {
            mpg123_getformat(handle.get(), &rate, &channels, &encoding);
            reading.opened = channels > 0 && rate > 0;
        }
        if (reading.opened && done > 0) {
            // Bytes over channels times bytes per sample: 4608 bytes of stereo 16-bit audio are
            // 1152 samples.
            reading.samples += qint64(done) / (qint64(channels) * mpg123_encsize(encoding));
        }
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            // The loop stops here, so `errors` is at most 1.
            ++reading.errors;
            break;
        }
    }
    reading.sampleRate = int(rate);
    reading.channels = channels;
    return reading;
}

} // namespace Mp3Decode

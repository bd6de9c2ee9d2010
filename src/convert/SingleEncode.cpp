#include "convert/SingleEncode.h"

#include "convert/FfmpegCommand.h"
#include "convert/FileGuards.h"

#include <lame/lame.h>

#include <array>
#include <cstdarg>
#include <cstdlib>

namespace SingleEncode {

namespace {

constexpr std::array<int, 9> Mp3Rates = {8000,  11025, 12000, 16000, 22050,
                                         24000, 32000, 44100, 48000};

// libmp3lame's messages, which nobody reads here.
void silent(const char* /*format*/, va_list /*arguments*/) {}

} // namespace

int nearestMp3Rate(int rate) {
    int best = Mp3Rates.front();
    for (int candidate : Mp3Rates) {
        if (std::abs(candidate - rate) < std::abs(best - rate)) {
            best = candidate;
        }
    }
    return best;
}

int lameOutputRate(int kbps, int inputRate, int channels) {
    const int seen = nearestMp3Rate(inputRate);
    // LAME set up as the window's bitrate step runs it (-h -m s -b N) and asked
    // which rate it writes.
    lame_global_flags* lame = lame_init();
    if (lame == nullptr) {
        return seen;
    }
    lame_set_errorf(lame, silent);
    lame_set_debugf(lame, silent);
    lame_set_msgf(lame, silent);
    lame_set_in_samplerate(lame, seen);
    lame_set_num_channels(lame, channels == 1 ? 1 : 2);
    if (channels != 1) {
        lame_set_mode(lame, STEREO);
    }
    lame_set_quality(lame, 2);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, kbps);
    int rate = seen;
    if (lame_init_params(lame) >= 0) {
        rate = lame_get_out_samplerate(lame);
    }
    lame_close(lame);
    return rate;
}

QStringList ffmpegArguments(const QString& input, const QString& output, int kbps,
                            const FlacHeader::Format& format, int vbrQuality) {
    const bool variable = vbrQuality >= 0;
    // Read as the result check reads, so the same parser follows the decoding.
    QStringList arguments =
        FfmpegCommand::readingArguments(input) + QStringList{QStringLiteral("-map_metadata"),
                                                             QStringLiteral("-1"),
                                                             QStringLiteral("-c:a"),
                                                             QStringLiteral("libmp3lame"),
                                                             QStringLiteral("-compression_level"),
                                                             QStringLiteral("2"),
                                                             QStringLiteral("-joint_stereo"),
                                                             QStringLiteral("0")};
    if (variable) {
        arguments << QStringLiteral("-q:a") << QString::number(vbrQuality);
    } else {
        arguments << QStringLiteral("-b:a") << QString::number(kbps) + QLatin1Char('k');
    }
    if (format.sampleRate > 0) {
        arguments << QStringLiteral("-ar")
                  << QString::number(
                         variable ? nearestMp3Rate(format.sampleRate)
                                  : lameOutputRate(kbps, format.sampleRate, format.channels));
    }
    if (format.bitsPerSample > 0) {
        // The samples reach the encoder as LAME's own program hands them over:
        // 16-bit audio as 16-bit numbers, deeper audio as 32-bit numbers.
        arguments << QStringLiteral("-sample_fmt")
                  << (format.bitsPerSample <= 16 ? QStringLiteral("s16p") : QStringLiteral("s32p"));
    }
    arguments << QStringLiteral("-id3v2_version") << QStringLiteral("0") << QStringLiteral("-f")
              << QStringLiteral("mp3") << QStringLiteral("-y") << QStringLiteral("file:") + output;
    return arguments + FfmpegCommand::digestArguments(format);
}

} // namespace SingleEncode

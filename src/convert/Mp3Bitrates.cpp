/*
 * Answers bitrate questions from the per-sample-rate tables alone: `at` picks the table, `exists`
 * and `isMp3Bitrate` test membership, `nearest` picks the closest entry, and `describeRate`
 * formats a rate.
 */
#include "convert/Mp3Bitrates.h"

#include <cstdlib>

namespace Mp3Bitrates {

QList<int> at(int sampleRate) {
    switch (sampleRate) {
    case 32000:
    case 44100:
    case 48000:
        return {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    case 16000:
    case 22050:
    case 24000:
        return {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    case 8000:
    case 11025:
    case 12000:
        return {8, 16, 24, 32, 40, 48, 56, 64};
    default:
        return {};
    }
}

bool exists(int kbps, int sampleRate) {
    return at(sampleRate).contains(kbps);
}

bool isMp3Bitrate(int kbps) {
    // The smallest table is a subset of the 22.05 kHz one, so these two rates cover all three
    // tables.
    return exists(kbps, 44100) || exists(kbps, 22050);
}

int nearest(int kbps, int sampleRate) {
    int best = 0;
    for (const int candidate : at(sampleRate)) {
        // The strict < keeps the earlier, lower entry on a tie: 144 at 44100 is 16 from both 128
        // and 160, so it gives 128. An unknown rate gives 0.
        if (best == 0 || std::abs(candidate - kbps) < std::abs(best - kbps)) {
            best = candidate;
        }
    }
    return best;
}

QString describeRate(int sampleRate) {
    // 22050 gives "22.05 kHz", 8000 gives "8 kHz".
    return QString::number(sampleRate / 1000.0, 'g', 6) + QStringLiteral(" kHz");
}

} // namespace Mp3Bitrates

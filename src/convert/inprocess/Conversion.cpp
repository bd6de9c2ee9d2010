/*
 * Converts one FLAC stream to MP3 within the program. begin opens the reader and starts the
 * encoder; run feeds decoded frames to the writer until the end, a stop or a failure; convert then
 * takes the reader's counts, finishes the encoder and reads the result's tag back. Any outcome
 * other than Converted ends the work early. errorNumber keeps the reader's error before the
 * writer's.
 */
#include "convert/inprocess/Conversion.h"

namespace InProcess {

namespace {

using Outcome = Conversion::Outcome;

// Opens the source and sets the encoder up for it; the outcome to return at
// once when either fails, Converted when decoding may begin.
Outcome begin(FlacReader& reader, Mp3Writer& writer, Conversion& conversion) {
    switch (reader.open()) {
    case FlacReader::Opening::NotFlac:
        return Outcome::NotFlac;
    case FlacReader::Opening::Unreadable:
        conversion.errorNumber = reader.readErrno();
        // An unreadable source with no system error is reported as unreadable content, not as a
        // read failure.
        return reader.readErrno() != 0 ? Outcome::ReadFailed : Outcome::UnreadableSource;
    case FlacReader::Opening::Opened:
        break;
    }
    conversion.source = reader.facts();
    const StreamFacts& facts = conversion.source;
    if (facts.channels > 2) {
        return Outcome::UnsupportedSource;
    }
    if (!writer.start(facts.sampleRate, facts.channels, facts.bitsPerSample)) {
        return Outcome::EncoderRefused;
    }
    return Outcome::Converted;
}

// Decodes and encodes frame after frame up to the end of the stream.
Outcome run(FlacReader& reader, Mp3Writer& writer, const std::atomic<bool>& stop) {
    bool encoded = true;
    // Returning false makes the reader stop; encoded records whether the encoder caused that,
    // rather than the stop flag.
    const FlacReader::Sink sink = [&](const qint32* const* channels, int count) {
        if (stop.load(std::memory_order_relaxed)) {
            return false;
        }
        encoded = writer.add(channels, count);
        return encoded;
    };
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) {
            return Outcome::Stopped;
        }
        switch (reader.decodeNext(sink)) {
        case FlacReader::Step::More:
            continue;
        case FlacReader::Step::End:
            return Outcome::Converted;
        case FlacReader::Step::Stopped:
            // The sink stopped the reader: a writer refusal becomes WriteFailed when it carries a
            // system error, otherwise EncoderRefused; otherwise the stop flag ended the run.
            if (!encoded) {
                return writer.writeErrno() != 0 ? Outcome::WriteFailed : Outcome::EncoderRefused;
            }
            return Outcome::Stopped;
        case FlacReader::Step::Failed:
            return Outcome::ReadFailed;
        }
    }
}

// Reads the result's info tag back and compares its count with the source's.
void judgeResult(int resultFd, int sourceRate, int outputRate, Conversion& conversion) {
    conversion.result = LameTag::readAt(resultFd, 0);
    const LameTag& tag = conversion.result;
    // A variable-bitrate result is judged by its average rate, a constant one by the rate in its
    // frame header.
    conversion.resultKbps = tag.variable ? tag.averageKbps() : tag.headerKbps;
    conversion.exact =
        tag.found && tag.sampleRate == outputRate && tag.samples() >= 0 &&
        countsMatch(tag.samples(), conversion.decodedSamples, sourceRate, outputRate);
}

} // namespace

bool countsMatch(qint64 resultSamples, qint64 decoded, int sourceRate, int outputRate) {
    if (sourceRate <= 0 || sourceRate == outputRate) {
        return resultSamples == decoded;
    }
    // |result - decoded x out / in| <= 1, in whole numbers.
    const qint64 apart = resultSamples * sourceRate - decoded * outputRate;
    // Example, 44100 Hz decoded to 22050 Hz with 1000 decoded samples: 501 result samples give
    // 501*44100 - 1000*22050 = 44100, within 44100, so the counts match; 502 give 88200, so they
    // do not.
    return apart <= sourceRate && apart >= -sourceRate;
}

Conversion convert(int sourceFd, int resultFd, const EncodeOptions& options,
                   const std::atomic<bool>& stop) {
    Conversion conversion;
    FlacReader reader(sourceFd);
    Mp3Writer writer(resultFd, 0, options);
    conversion.outcome = begin(reader, writer, conversion);
    if (conversion.outcome != Outcome::Converted) {
        return conversion;
    }
    conversion.outcome = run(reader, writer, stop);
    reader.finish();
    conversion.decodedSamples = reader.decodedSamples();
    conversion.clean = reader.clean();
    conversion.complete = reader.complete();
    conversion.md5Mismatch = reader.md5Mismatch();
    conversion.decoderErrors = reader.errors();
    if (conversion.outcome == Outcome::ReadFailed) {
        conversion.errorNumber = reader.readErrno();
    }
    if (conversion.outcome != Outcome::Converted) {
        // The writer's error is used only when the reader left none.
        conversion.errorNumber =
            conversion.errorNumber != 0 ? conversion.errorNumber : writer.writeErrno();
        return conversion;
    }
    if (!writer.finish()) {
        conversion.errorNumber = writer.writeErrno();
        conversion.outcome =
            writer.writeErrno() != 0 ? Outcome::WriteFailed : Outcome::EncoderRefused;
        return conversion;
    }
    // The writer's output rate can differ from the source rate, so countsMatch scales the decoded
    // count to it.
    judgeResult(resultFd, conversion.source.sampleRate, writer.outputRate(), conversion);
    return conversion;
}

} // namespace InProcess

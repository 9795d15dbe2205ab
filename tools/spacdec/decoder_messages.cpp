/*
 * Turns a result code of the spatial decoder into a sentence by looking again at the inputs the
 * caller recorded in InitFacts. init_failure answers most codes directly, but the not-ready and
 * bad-argument codes cover several causes, so renderer_refusal and bad_argument test those one at
 * a time and return the first that holds. renderer_refusal begins with config_unreadable, because
 * its later tests need a configuration that parses. When no tested cause fits, a general sentence
 * is returned. No state is kept between calls, and the callers pass the finished words to
 * print_failure.
 */
#include "tools/spacdec/decoder_messages.h"

#include <cstdio>

#include "audiodecoder/vraudio/spac_config_check.h"
#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "tools/common/configure_refusal.h"
#include "vekaudiodecoder/vek_audio_decoder.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace vekspacdec {
namespace {

using namespace vekaudiodecoder;

// What the decoder's renderer is built for: 32 bands, eight transport channels to headphones
// through the full synthesis, other transports through the low-complexity one, loudspeakers
// through their own; an AAC frame of 1024 frames holds whole blocks.
constexpr int kRendererBands = 32;
constexpr int kFullSynthesisChannels = 8;
constexpr int kAacFrameLength = 1024;
// The first two fields take 3 bytes; timeSlots starts at offset 3 and bandCount at offset 5, two
// bytes each, so the head ends at 7.
constexpr std::size_t kConfigHeadBytes = 7;  // blockLength, unused, timeSlots, bandCount

// Big-endian: bytes 01 00 give 256. The caller must make sure that at + 1 lies inside b;
// config_unreadable does so by testing the size against kConfigHeadBytes first.
unsigned be16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<unsigned>(b[at]) << 8 | b[at + 1];
}

// Only 1 takes the singular, so zero reads as "0 bytes".
std::string count(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The processor kind the renderer makes for these facts.
int renderer_kind(const InitFacts& f) {
    if (f.mode == "loudspeakers") return vrprocessor::kLsSpacSynthesisProcessor;
    // An unknown channel count (-1) is not 8, so it selects the low-complexity kind.
    return f.transportChannels == kFullSynthesisChannels ? vrprocessor::kSpacSynthesisProcessor
                                                         : vrprocessor::kSpacSynthesisProcessorLC;
}

std::string bad_argument(const InitFacts& f) {
    if (f.metadataConfig.empty()) return "no spatial metadata configuration";
    if (f.mode == "binaural" && f.outputs != 2)
        return "binaural output has 2 channels, not " + std::to_string(f.outputs);
    // Only "spac-raw" hands over a header. For coded input headerBytes stays 0, which must not be
    // reported as a header that is too short.
    if (!f.coded && f.headerBytes < 6)
        return "the decoder header is " + count(static_cast<long>(f.headerBytes), "byte", "bytes") +
               "; it takes 6 (rate u32, channels i16, big-endian)";
    return "a missing or malformed argument";
}

// The causes the renderer reports as one "not ready".
std::string renderer_refusal(const InitFacts& f) {
    const std::string unreadable = config_unreadable(f.metadataConfig);
    if (!unreadable.empty()) return unreadable;
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig c;
    // The result is not tested because config_unreadable has just read the same bytes with the
    // same reader. This second pass is for the fields in c.
    vraudio::read_spac_config(reader, f.metadataConfig.data(), f.metadataConfig.size(), &c);
    if (c.bandCount != kRendererBands)
        return "the metadata configuration has " + count(c.bandCount, "band", "bands") +
               "; the decoder renders " + std::to_string(kRendererBands);
    if (c.blockLength == 0) return "the metadata configuration gives a block length of 0";
    // A transport count of -1 means unknown, and then there is nothing to compare with.
    if (f.transportChannels >= 0 && c.channelTotal != f.transportChannels)
        return "the metadata configuration describes " +
               count(c.channelTotal, "transport channel", "transport channels") +
               "; the audio carries " + std::to_string(f.transportChannels);
    // The decoder's own check of the values, asked of the same renderer.
    if (const char* why = vraudio::spac_config_refusal(
            vraudio::spac_metadata_config(c),
            renderer_kind(f) != vrprocessor::kSpacSynthesisProcessorLC))
        return std::string("the metadata configuration cannot be played: ") + why;
    // The renderer's check takes rate and channels together, so it is asked only when both are
    // known; a -1 would bring a refusal that says nothing about the input.
    if (f.sampleRate >= 0 && f.transportChannels >= 0) {
        vrprocessor::ProcessorConfig pc;
        pc.inputChannels = static_cast<int>(f.transportChannels);
        pc.outputChannels = f.outputs;
        pc.formatOk = 1;
        pc.reservedSet = 0;
        pc.blockSize = c.blockLength;
        pc.sampleRate = static_cast<int>(f.sampleRate);
        const int kind = renderer_kind(f);
        if (vrprocessor::processor_check_config(kind, pc) != 0)
            return "the renderer refuses " + vektools::configure_refusal(kind, pc, 1);
    }
    // A block of 1024 still fits an access unit, while one of 2048 would need two.
    if (f.coded && c.blockLength > kAacFrameLength)
        return "the metadata's block length " + std::to_string(c.blockLength) +
               " is longer than an AAC frame (" + std::to_string(kAacFrameLength) + ")";
    // Reached by elimination: the metadata has passed the tests above, which leaves the layout.
    // Layout "X" with 2 outputs gives "no loudspeaker layout 'X' with 2 loudspeakers"; without a
    // name it reads "of 2 loudspeakers".
    if (f.mode == "loudspeakers")
        return "no loudspeaker layout " +
               (f.layout.empty() ? std::string("of ") : "'" + f.layout + "' with ") +
               count(f.outputs, "loudspeaker", "loudspeakers") +
               " (--layout and --outputs must agree)";
    return "the renderer refused the configuration";
}

}  // namespace

std::string config_unreadable(const std::vector<uint8_t>& b) {
    vraudio::SpacBitReader reader;
    vraudio::SpacCodedConfig c;
    // The real reader decides. The walk below only looks for the reason once the reader has
    // refused, so it can never turn down a configuration that the decoder accepts.
    if (vraudio::read_spac_config(reader, b.data(), b.size(), &c) == vraudio::kSpacReadOk)
        return "";
    const std::string what = "the metadata configuration ";
    if (b.size() < kConfigHeadBytes)
        return what + "is " + count(static_cast<long>(b.size()), "byte", "bytes") +
               ", shorter than its counts";
    const unsigned slots = be16(b, 3), bands = be16(b, 5);
    if (slots < 1 || slots > static_cast<unsigned>(vraudio::kSpacMaxCount))
        return what + "gives " + std::to_string(slots) + " time slots (1 to " +
               std::to_string(vraudio::kSpacMaxCount) + " are possible)";
    if (bands < 1 || bands > static_cast<unsigned>(vraudio::kSpacMaxCount))
        return what + "gives " + std::to_string(bands) + " bands (1 to " +
               std::to_string(vraudio::kSpacMaxCount) + " are possible)";
    // Walks the groups as far as the bytes go, for the length the counts call for.
    std::size_t at = kConfigHeadBytes + 12u * bands;
    // Each band takes 12 bytes and the group count follows them. With 32 bands it sits at 7 + 384
    // = 391, so at least 392 bytes are needed before b[at] may be read.
    if (at >= b.size())
        return what + "is cut off: " + count(static_cast<long>(b.size()), "byte", "bytes") +
               " hold fewer than its " + std::to_string(bands) + " bands";
    const unsigned groups = b[at++];
    // A group is one count byte followed by 12 bytes per counted entry. The body steps over the
    // count byte first, so b[at - 1] in the loop header is that count: a group of 4 moves on by 1
    // + 48 bytes.
    for (unsigned g = 0; g < groups; ++g, at += 12u * b[at - 1]) {
        if (at >= b.size())
            return what + "is cut off in its channel groups (" +
                   count(static_cast<long>(b.size()), "byte", "bytes") + ")";
        ++at;
    }
    // The loop does not test the end of the last group, so at may lie past the data here. One band
    // and one group of 2 call for 7 + 12 + 1 + 1 + 24 = 45 bytes.
    return what + "is " + count(static_cast<long>(b.size()), "byte", "bytes") +
           "; its counts call for " + std::to_string(at);
}

std::string init_failure(int code, const InitFacts& f) {
    switch (code) {
        case kSpatialNoResources:
            return "out of memory: the renderer or its buffers could not be made";
        case kSpatialCodedInitFailed:
            return "the AAC decoder refused the audio track's AudioSpecificConfig";
        case kSpatialNotReady:
            return renderer_refusal(f);
        case kSpatialBadArgument:
            return bad_argument(f);
        case kSpatialWrongCodec:
            return "the coded-audio decoder is not the AAC decoder";
        case kSpatialUnsupportedFormat:
            return f.coded ? "the AAC path takes coded input and 16-bit output only"
                           : "sample formats are 1 (int16), 2 (int24) or 3 (float)";
        default:
            return "the decoder failed";
    }
}

// The number of pieces that went well is also the zero-based index of the one that failed: after 3
// good ones the message names "access unit 3", the fourth.
std::string decode_failure(int code, bool coded, std::size_t decoded) {
    const std::string where =
        coded ? "access unit " + std::to_string(decoded) : "block " + std::to_string(decoded);
    switch (code) {
        case kSpatialNotReady:
            return "the decoder is not set up";
        case kSpatialDecodeFailed:
            return where +
                   ": the AAC decoder could not decode it, or it held fewer frames than "
                   "its metadata blocks cover";
        case kSpatialBadArgument:
            return where + (coded ? ": missing audio or metadata, or the wrong number of "
                                    "metadata samples for it"
                                  : ": missing audio or metadata, or less audio than one block");
        default:
            return where + ": the decoder failed";
    }
}

// Here kSpatialDecodeFailed has a meaning of its own, unrelated to decoding, so the code cannot be
// passed to decode_failure.
std::string orientation_failure(int code) {
    if (code == kSpatialDecodeFailed)
        return "loudspeaker output has no listener to turn (--yaw, --pitch, --roll are for "
               "binaural output)";
    if (code == kSpatialNotReady) return "the decoder is not set up";
    return "the decoder refused the orientation";
}

void print_failure(const char* operation, int code, const std::string& why) {
    std::printf("%s %d: %s\n", operation, code, why.c_str());
    // Standard output may be fully buffered when it is a pipe or a file; the flush gets the line
    // out at once, in step with what goes to standard error.
    std::fflush(stdout);
}

}  // namespace vekspacdec

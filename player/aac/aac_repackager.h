#pragma once
// Bitstream tool for AAC access units that works without decoding audio: walks the elements of
// a raw data block and with that re-packages frames between ADTS and raw access units and
// extracts, inserts or strips data stream elements (DSE) carrying side data by element tag.
// No state beyond the caller's records; one thread per call.

#include <cstddef>
#include <cstdint>

namespace dulaudiodecoder {

enum AacRepackFormat { kRepackAdts = 0, kRepackAdtsAlt = 1, kRepackRaw = 2 };

// API codes of the four operations.
enum AacRepackCode : int {
    kRepackOk = 0,
    kRepackBadInputFormat = 100,
    kRepackBadOutputFormat = 101,
    kRepackNullInput = 102,
    kRepackNullSideView = 103,
    kRepackNullOutput = 104,
    kRepackNullSideViewOut = 105,
    kRepackBadTag = 106,
    kRepackDuplicateTag = 107,
    kRepackEmptyInput = 108,
    kRepackEmptySideView = 109,
    kRepackEmptyOutput = 110,
    kRepackEmptySideViewOut = 111,
    kRepackTruncated = 112,  // no ADTS syncword, header shorter than 7 bytes or truncated data
    kRepackOutputFull = 114,
    kRepackSideViewTooSmall = 115,
    kRepackRawWithoutRate = 116,
    kRepackUnsupported = 1000,
    kRepackOtherFailure = 2,
};

// Per-call options.
struct AacRepackOptions {
    int inputFormat;    // AacRepackFormat; ADTS input has 7-byte headers without CRC
    int outputFormat;   // AacRepackFormat
    int sfIndex;        // sampling-frequency index, needed for raw input (0 is refused)
    int maxDsePayload;  // largest DSE payload per frame; 0 means 510 bytes
    int resetTags;      // fill the tag list with 255 (unbound) first
};

struct AacBufferView {
    uint8_t* data;
    size_t length;
    size_t used;
};

struct AacRepackResult {
    int api;       // AacRepackCode
    int internal;  // internal cause, for diagnostics
};

// Tag list entry meaning "bind to the first DSE tag met that is not listed".
constexpr uint8_t kUnboundTag = 255;

// State an AAC decoding handle keeps for its re-packaging entry.
struct AacRepackState {
    AacRepackOptions options;
    uint8_t tags[1];
};

// Copies input frames to output frames in the output format (ADTS <-> raw). Raw input is one
// access unit per call; ADTS input may hold several frames.
int aacRepackCopy(const AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                  size_t inputSize, AacBufferView* output);
// Appends the payloads of DSEs whose tags are listed to views[i] (one per tag); the stream is
// not rewritten. An unbound entry binds to the first unlisted tag met and is updated.
int aacRepackExtract(AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                     size_t inputSize, uint8_t* tags, int tagCount, AacBufferView* views);
// Writes each frame with one DSE per tag carrying the next part of payloads[i] (at most the
// largest payload per frame), so long payloads continue over the following frames.
int aacRepackInsert(const AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                    size_t inputSize, AacBufferView* output, const uint8_t* tags, int tagCount,
                    AacBufferView* payloads);
// Like extract, but the DSEs taken out are removed from the output frames.
int aacRepackStrip(AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                   size_t inputSize, AacBufferView* output, uint8_t* tags, int tagCount,
                   AacBufferView* views);

// Channel configuration a frame's elements imply (0 when none fits).
int aacChannelConfigurationOf(int singles, int pairs, int lfes);

}  // namespace dulaudiodecoder

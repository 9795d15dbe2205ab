// Scale-factor band offsets by sampling rate, as published with the AAC bitstream syntax.
#include "player/aac/aac_band_tables.h"

namespace dulaudiodecoder {
namespace {

// Entry k is the first spectral line of band k and the closing entry is the window length, so n
// bands take n + 1 entries. Every offset in the long and short tables is a multiple of 4, which
// parseSpectralData relies on when it writes lines in fours.
const uint16_t kLong96[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,
                            56,  64,  72,  80,  88,  96,  108, 120, 132, 144, 156, 172, 188, 212,
                            240, 276, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024};
const uint16_t kShort96[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
const uint16_t kLong64[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                            48,  52,  56,  64,  72,  80,  88,  100, 112, 124, 140, 156,
                            172, 192, 216, 240, 268, 304, 344, 384, 424, 464, 504, 544,
                            584, 624, 664, 704, 744, 784, 824, 864, 904, 944, 984, 1024};
const uint16_t kLong48[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                            64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                            240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                            640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
const uint16_t kShort48[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
const uint16_t kLong32[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                            64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                            240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                            640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 1024};
const uint16_t kLong24[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                            52,  60,  68,  76,  84,  92,  100, 108, 116, 124, 136, 148,
                            160, 172, 188, 204, 220, 240, 260, 284, 308, 336, 364, 396,
                            432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
const uint16_t kShort24[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 64, 76, 92, 108, 128};
const uint16_t kLong16[] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,
                            88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
                            228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456,
                            492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
const uint16_t kShort16[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
const uint16_t kLong8[] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  108, 120, 132, 144, 156,
                           172, 188, 204, 220, 236, 252, 268, 288, 308, 328, 348, 372, 396, 420,
                           448, 476, 508, 544, 580, 620, 664, 712, 764, 820, 880, 944, 1024};
const uint16_t kShort8[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 60, 72, 88, 108, 128};

// Rows go by sampling-frequency index, and some neighbouring rates share a table. Each count must
// be one less than its table's entries: kLong48 has 50 offsets, so 49 bands. A larger count would
// make parseIcsInfo copy offsets from behind the table.
const AacBandLayout kLong[kSampleRateIndexCount] = {
    {41, kLong96}, {41, kLong96}, {47, kLong64}, {49, kLong48}, {49, kLong48}, {51, kLong32},
    {47, kLong24}, {47, kLong24}, {43, kLong16}, {43, kLong16}, {43, kLong16}, {40, kLong8}};
const AacBandLayout kShort[kSampleRateIndexCount] = {
    {12, kShort96}, {12, kShort96}, {12, kShort96}, {14, kShort48}, {14, kShort48}, {14, kShort48},
    {15, kShort24}, {15, kShort24}, {15, kShort16}, {15, kShort16}, {15, kShort16}, {15, kShort8}};

// No limit exceeds the band count of the same index above: index 5 allows all 51 long bands, index
// 3 allows 40 of 49.
const int kTnsMaxLong[kSampleRateIndexCount] = {31, 31, 34, 40, 42, 51, 46, 46, 42, 42, 42, 39};
const int kTnsMaxShort[kSampleRateIndexCount] = {9, 9, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14};

// Sixteen entries, so that any 4-bit index can be looked up.
const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                        16000, 12000, 11025, 8000,  0,     0,     0,     0};
// Lower edges of each index's rate range (midpoints between neighbouring table rates).
const int kRateEdges[11] = {92017, 75132, 55426, 46009, 37566, 27713,
                            23004, 18783, 13856, 11502, 9391};

}  // namespace

int sampleRateOfIndex(int index) {
    return index >= 0 && index < 16 ? kRates[index] : 0;
}

int indexOfSampleRate(int rateHz) {
    // The edges fall, so the first one the rate reaches decides: 44100 misses 46009 and meets
    // 37566 at i = 4, its own index in kRates. Rates above the table map to 0.
    for (int i = 0; i < 11; ++i) {
        if (rateHz >= kRateEdges[i]) return i;
    }
    // Rates below 9391 Hz end here, zero and negative ones included, so the result is a valid
    // table index for any input.
    return 11;
}

// The layout is returned by value, but its offset points into a static table, so a caller may keep
// the pointer, as parseIcsInfo does in cs.swbOffset.
AacBandLayout longBands(int index) {
    return kLong[index];
}
AacBandLayout shortBands(int index) {
    return kShort[index];
}
int tnsMaxBandsLong(int index) {
    return kTnsMaxLong[index];
}
int tnsMaxBandsShort(int index) {
    return kTnsMaxShort[index];
}

}  // namespace dulaudiodecoder

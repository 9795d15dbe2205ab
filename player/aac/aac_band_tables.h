#pragma once
// Per-sampling-rate tables of the AAC decoder: scale-factor band offsets for 1024-sample long
// and 128-sample short windows, the highest band temporal noise shaping may touch, and the
// sampling-frequency index table with its rate-to-index mapping.

#include <cstdint>

namespace dulaudiodecoder {

// Sampling-frequency indexes 0..11 have band tables; 12..15 do not and are refused on open.
constexpr int kSampleRateIndexCount = 12;

// Rate in Hz of sampling-frequency index 0..15 (12..15 read 0).
int sampleRateOfIndex(int index);
// The sampling-frequency index a rate in Hz maps to (nearest table rate by band edges).
int indexOfSampleRate(int rateHz);

struct AacBandLayout {
    int count;               // scale-factor bands
    const uint16_t* offset;  // count + 1 entries, in spectral lines of one window
};

// index must be 0..11.
AacBandLayout longBands(int index);
AacBandLayout shortBands(int index);
int tnsMaxBandsLong(int index);
int tnsMaxBandsShort(int index);

}  // namespace dulaudiodecoder

#pragma once
// Shared configuration of the low-complexity spatial-capture engine (spac_lc_engine.h): the
// block and slot sizes, the 133 subbands of its filterbank (128-sample slots, the four lowest
// bins split in two) and which subbands make up each of the 32 metadata bands.
//
// Subband centres: 0 Hz for subband 0; (0.5 i + 0.25) / 128 x rate / 2 for the split subbands
// 1 .. 8; (i - 4) / 128 x rate / 2 above, so subband 132 sits at half the sample rate.
// Made on the set-up thread, read-only afterwards.

namespace vrprocessor {

constexpr int kSpacLcHop = 128;
constexpr int kSpacLcSubbands = 133;
constexpr int kSpacLcBands = 32;

struct SpacLcConfig {
    int hop;                // samples per slot, 128
    int subbandCount;       // 133
    int blockSize;          // a multiple of 128
    int slotsPerBlock;      // blockSize / 128
    int transportChannels;  // N, at least 2
    int bandCount;          // 32
    float sampleRate;
    float subbandFrequency[kSpacLcSubbands];  // Hz
    float bandFrequency[kSpacLcBands];        // Hz, as configured
    float bandCentre[kSpacLcBands];           // 0, then the middle of neighbouring band frequencies
    int firstSubband[kSpacLcBands];
    int lastSubband[kSpacLcBands];  // below firstSubband for a band without subbands
};

// 0, or 1 with *out null for a block size that is not a positive multiple of 128, fewer than two
// transport channels, a band count other than 32, null band frequencies or no memory.
int spac_lc_config_create(SpacLcConfig** out, int transportChannels, int blockSize, int bandCount,
                          const float* bandFrequency, float sampleRate);
// Band mapping: a running subband index starts at 0; for each band it moves to the highest
// subband whose centre lies strictly below the band frequency (it stays where it is when there is
// none, as for a NaN frequency). That index ends the band, which starts after the previous
// band's end; the last band always ends at subband 132.
void spac_lc_config_map_bands(SpacLcConfig* config);
// Number of subbands of band b (0 for a band without subbands).
int spac_lc_band_width(const SpacLcConfig* config, int band);
void spac_lc_config_free(SpacLcConfig* config);

}  // namespace vrprocessor

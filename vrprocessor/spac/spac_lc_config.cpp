/*
 * Builds the table that ties the filterbank's subbands to the metadata bands. Creation checks its
 * arguments, fills in both sets of frequencies and then derives the mapping from them, so changing
 * either set later means mapping again. The caller owns the result until it is freed.
 */
#include "vrprocessor/spac/spac_lc_config.h"

#include <new>

namespace vrprocessor {
namespace {

constexpr int kSplitSubbands = 8;  // subbands 1 .. 8 come from splitting bins 1 .. 4

float subband_frequency(int i, float rate) {
    const float nyquist = rate / 2.0f;
    if (i == 0) return 0.0f;
    // At 48 kHz a whole bin is 187.5 Hz, so subband 1 sits at 140.6 Hz and subband 8 at 796.9 Hz;
    // subband 9 resumes the unsplit bins at 937.5 Hz.
    if (i <= kSplitSubbands) return (0.5f * i + 0.25f) / kSpacLcHop * nyquist;
    return static_cast<float>(i - 4) / kSpacLcHop * nyquist;
}

}  // namespace

int spac_lc_config_create(SpacLcConfig** out, int transportChannels, int blockSize, int bandCount,
                          const float* bandFrequency, float sampleRate) {
    *out = nullptr;
    if (blockSize <= 0 || blockSize % kSpacLcHop != 0 || transportChannels < 2 ||
        bandCount != kSpacLcBands || !bandFrequency)
        return 1;
    SpacLcConfig* c = new (std::nothrow) SpacLcConfig();
    if (!c) return 1;
    c->hop = kSpacLcHop;
    c->subbandCount = kSpacLcSubbands;
    c->blockSize = blockSize;
    c->slotsPerBlock = blockSize / kSpacLcHop;
    c->transportChannels = transportChannels;
    c->bandCount = bandCount;
    c->sampleRate = sampleRate;
    for (int i = 0; i < kSpacLcSubbands; ++i)
        c->subbandFrequency[i] = subband_frequency(i, sampleRate);
    for (int b = 0; b < kSpacLcBands; ++b) c->bandFrequency[b] = bandFrequency[b];
    c->bandCentre[0] = 0.0f;
    for (int b = 1; b < kSpacLcBands; ++b)
        c->bandCentre[b] = 0.5f * (bandFrequency[b - 1] + bandFrequency[b]);
    spac_lc_config_map_bands(c);
    *out = c;
    return 0;
}

void spac_lc_config_map_bands(SpacLcConfig* c) {
    int a = 0;
    for (int b = 0; b < kSpacLcBands; ++b) {
        for (int i = kSpacLcSubbands - 1; i >= 0; --i) {
            if (c->subbandFrequency[i] < c->bandFrequency[b]) {
                a = i;
                break;
            }
        }
        c->lastSubband[b] = a;
        // At 48 kHz, band frequencies of 200, 400 and 400 Hz give bands 0 and 1 subbands 0-1 and
        // 2-3, while band 2 starts at 4 and ends at 3, which makes it empty.
        c->firstSubband[b] = b == 0 ? 0 : c->lastSubband[b - 1] + 1;
    }
    c->lastSubband[kSpacLcBands - 1] = kSpacLcSubbands - 1;
}

int spac_lc_band_width(const SpacLcConfig* c, int band) {
    const int n = c->lastSubband[band] - c->firstSubband[band] + 1;
    return n > 0 ? n : 0;
}

void spac_lc_config_free(SpacLcConfig* config) {
    delete config;
}

}  // namespace vrprocessor

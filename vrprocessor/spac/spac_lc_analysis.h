#pragma once
// Analysis ring of the low-complexity spatial-capture engine. Every block it delays the N
// transport channels by a few slots, splits them into 133 subbands per 128-sample slot, keeps the
// subbands of the two channels that stand in for the ears, and sums per band the energies and the
// cross term of that pair and the energy of all channels. Each ring entry holds one block's
// subbands, the band statistics of the second half of that block and the first half of the next,
// and the direction metadata that belongs to those signals.
//
// The ring is R = Lb + W entries long: W = 4096 / block entries make the mixer's averaging window
// (8 at 512 samples, 4 at 1024), and the metadata of a block lands Lb entries ahead of the one
// being written (2 at 512, 1 at 1024), where the signals it describes arrive. The entry rendered
// is the one written W / 2 blocks earlier, in the middle of the window.
//
// When the selector names another pair, the switch sweeps up through the subbands: each subband
// fades from the old channel to the new one over four slots, 133 x 4 slots in all. A change of
// selection while a sweep runs waits until it has finished.
//
// Damaged input samples (vector_ops.h) count as 0 and non-finite metadata as 0. Made on the set-up
// thread; one call per block on the processing thread, no allocation.
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/spac/spac_lc_config.h"

namespace vrprocessor {

struct LcFilterbank;
struct SourceDirections;

struct SpacLcFrame {
    SourceDirections* directions;  // 32 bands: azimuth, elevation, ratio (`value`)
    float* subbands;               // slotsPerBlock x 4 x 133: re, im of pair member 0, then of 1
    float powerA[kSpacLcBands];
    float powerB[kSpacLcBands];
    float crossRe[kSpacLcBands];  // Re(A conj B)
    float crossIm[kSpacLcBands];  // Im(A conj B)
    float totalPower[kSpacLcBands];
    // The mixer's head-related cues of each band's direction, kept while the listener holds
    // still: left and right power, cross term. Valid for the orientation in cueOrientation. The
    // statistics above are complete by the time the entry enters the mixer's window.
    float cueLeft[kSpacLcBands];
    float cueRight[kSpacLcBands];
    float cueCrossRe[kSpacLcBands];
    float cueCrossIm[kSpacLcBands];
    // The entry's share of the ears' target powers and cross term, made with the cues.
    double targetLeft[kSpacLcBands];
    double targetRight[kSpacLcBands];
    double targetCrossRe[kSpacLcBands];
    double targetCrossIm[kSpacLcBands];
    double cueOrientation[3];
    bool cuesValid;  // cleared whenever the entry takes new directions
};

struct SpacLcAnalysis {
    int channels;  // N
    int slotsPerBlock;
    int latencyBlocks;  // Lb
    int delayLength;    // samples of the input delay line
    int window;         // W
    int ringLength;     // R
    SpacLcFrame* ring;  // R entries
    int write;
    int meta;
    int windowStart;
    int render;
    float** delay;  // N x delayLength
    int delayPosition;
    float** slot;         // N x 128: the slot fed to the filterbank
    Spectrum* spectra;    // N x 133
    float* subbandPower;  // 5 x 133: every channel's power, the pair's powers and cross term
    LcFilterbank* filterbank;
    int current[2];  // the pair being stored
    int target[2];   // the pair a sweep moves to
    int fadeIndex;   // 0 = no sweep; else 1 + the subband being faded
    float fadeFraction;
    float fadeStep;  // 0.25
};

// `directionSets` must be 1. 0, or 1 with *out null for another count or no memory.
int spac_lc_analysis_create(SpacLcAnalysis** out, const SpacLcConfig* config, int directionSets);
// One block: `inputs` holds N planes of blockSize samples (not changed), `bandDirections` 32
// bands (azimuth, elevation, ratio in `value`), `pair` the selector's left and right channel (a
// negative entry keeps the current pair).
void spac_lc_analysis_process(SpacLcAnalysis* a, const SpacLcConfig* config,
                              const float* const* inputs, const SourceDirections* bandDirections,
                              const int pair[2]);
// The ring entry due for rendering after the last process call.
const SpacLcFrame* spac_lc_analysis_render_frame(const SpacLcAnalysis* a);
// Ring entry i of the mixer's window (0 <= i < W) after the last process call.
SpacLcFrame* spac_lc_analysis_window_frame(SpacLcAnalysis* a, int i);
void spac_lc_analysis_free(SpacLcAnalysis* a);

}  // namespace vrprocessor

#pragma once
// Mixer of the low-complexity spatial-capture engine: per band, the 2 x 2 complex matrix that
// turns the two selected channels (input 0 the left-ear channel, input 1 the right-ear one) into
// the left and right ear signals. Over the analysis window it builds the target the ears should
// have: each entry's direct share rendered with the head-related cues of its (head-turned)
// direction, the rest as diffuse sound with the band's inter-aural coherence, both scaled by the
// total energy of all transport channels. The matrix then feeds the stronger input straight to
// its own ear with the target power, derives the other ear's cross term from it, and fills what
// is missing with the weaker input; gains are limited to x 4 in amplitude per stage and every
// entry is clamped to +-50, with NaN replaced by 0, so the output stays bounded.
//
// Made on the set-up thread; one update per block on the processing thread, no allocation.
#include "vrprocessor/spac/spac_lc_config.h"

namespace vrprocessor {

struct HrtfGrid;
struct SpacLcAnalysis;

// Complex matrix per band: [output][input], real and imaginary parts.
struct SpacLcMatrix {
    float re[2][2][kSpacLcBands];
    float im[2][2][kSpacLcBands];
};

struct SpacLcMixer {
    float coherence[kSpacLcBands];  // inter-aural coherence of diffuse sound per band
    float diffuseGainEffective[kSpacLcBands];
    HrtfGrid* grid;  // one bin per band centre
    SpacLcMatrix matrix;
};

// diffuseGain: 32 values. 0, or 1 with *out null when the grid cannot be made.
int spac_lc_mixer_create(SpacLcMixer** out, const SpacLcConfig* config, const float* diffuseGain);
void spac_lc_mixer_update(SpacLcMixer* m, const SpacLcConfig* config, SpacLcAnalysis* analysis,
                          double yawDeg, double pitchDeg, double rollDeg);
void spac_lc_mixer_free(SpacLcMixer* m);

// The matrix of one band from the window's sums: input powers ea, eb, cross term cr + j ci of
// input 0 times conj(input 1); target ear powers tl, tr and cross term tqr + j tqi of left times
// conj(right). Writes matrix[o][i] of band k.
void spac_lc_solve_band(double ea, double eb, double cr, double ci, double tl, double tr,
                        double tqr, double tqi, SpacLcMatrix* matrix, int k);

}  // namespace vrprocessor

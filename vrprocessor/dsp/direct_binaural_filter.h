#pragma once
// Direct binaural filtering, the last stage of the headphone renderers: one time plane per
// direction of a fixed direction set is filtered with that direction's left-ear and right-ear
// responses, and everything is summed into a left and a right block. Frequency-domain
// overlap-add: each H-sample block is zero-padded to an N-point frame, so the result is the
// linear convolution as long as every response is at most N - H + 1 taps (a longer one wraps
// within the frame).
//
// The owner fills `left` and `right` (directions x (N/2 + 1) bins, see load_direction_band_tables)
// after creation. Runs on the processing thread, one call per block, no allocation.
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;

struct DirectBinauralFilter {
    Spectrum* left;    // directions responses, filled by the owner
    Spectrum* right;   // directions responses
    Spectrum leftSum;  // accumulators, cleared at each call
    Spectrum rightSum;
    Spectrum input;    // transform of the current direction plane
    float* leftTail;   // H: unscaled overlap carried to the next block, zero at creation
    float* rightTail;  // H
    FftPlan* plan;     // real, length N
    int directions;
    int block;           // H
    float* inputFrame;   // N: only the first H samples are ever rewritten
    float* outputFrame;  // N
};

// Returns 0, or 1 with *out null for directions < 1, an N that is not a power of two, H outside
// 1..N, or when memory runs out. In use with 36 directions, N 1024, H 512.
int binaural_direct_create(DirectBinauralFilter** out, int directions, int fftSize, int block);
// directionPlanes: directions pointers to H floats; left, right: H floats each (written).
// A direction plane that is entirely zero is skipped: its transform would add nothing.
void binaural_direct_process(DirectBinauralFilter* f, const float* const* directionPlanes,
                             float* left, float* right);
void binaural_direct_free(DirectBinauralFilter* f);

}  // namespace vrprocessor

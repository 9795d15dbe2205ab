#pragma once
// Engine of the low-complexity binaural renderer (kind 2): filters every input with its own
// head-related filter, interpolated from the direction grid (dsp/hrtf_grid.h) and shaped by the
// band gain curve, inside a 128-band block filterbank (dsp/lc_filterbank.h), and adds one shared
// late reverberation (dsp/late_reverb.h) fed with the diffuse parts of all inputs.
//
// Filters move linearly from their old to their new values over the B / 128 sub-blocks of the
// block after binaural_lc_engine_set_source, and reach the new values at its end; a diffuse gain
// moves the same way sample by sample. Latency of the direct path: the filterbank's 9 x 128
// frames; the reverberation starts 40 ms later.
//
// Runs on the processing thread; create allocates everything, the rest allocates nothing.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct HrtfGrid;
struct LateReverb;
struct LcFilterbank;

constexpr int kLcSubBlock = 128;
constexpr int kLcBins = kLcSubBlock + 1;
constexpr int kLcEars = 2;

struct BinauralLcEngine {
    LcFilterbank* filterbank;  // block 128, N inputs, 2 outputs, window variant 0, no split
    int inputCount;            // N
    int blockSize;             // B
    int sampleRate;            // R
    float* diffuseGain;        // N: current diffuse gain, 1.0 at creation
    float* diffuseStep;        // N: per-sample increment, 0 at creation
    Spectrum* filter;          // N x 2 (input i, ear e at 2 i + e), 129 bins: 1 + 0i at creation
    Spectrum* filterStep;      // N x 2: increment per 128-frame sub-block
    Spectrum* filterTarget;    // N x 2: where the filters land at the end of the block
    float* diffuseTarget;      // N: where the diffuse gains land at the end of the block
    float* sourceKey;          // N x 4: the last targets set (azimuth, elevation, gains)
    uint8_t* hasKey;           // N: sourceKey holds a value
    uint8_t* updated;          // N: new targets were set for this block
    Spectrum* inputSpectra;    // N, 129 bins
    Spectrum outputSpectra[kLcEars];  // 129 bins each
    float* outputFrames[kLcEars];     // 128 each
    const float** subBlockPlanes;     // N pointers into the current block's planes
    float* diffuseMix;                // B
    float* silence;                   // B zeros: the plane of an input the caller leaves out
    HrtfGrid* grid;                   // for the bin frequencies k R / 256
    float* equaliser;                 // 129: band gain curve at the bin frequencies
    Spectrum lookup[kLcEars];         // 129 each: scratch of the direction lookup
    LateReverb* reverb;               // 1 input, 2 outputs, block B, pre-delay 40 ms
};

// Returns 0, or 1 with *out null for B not a power-of-two multiple of 128 (up to 4096), R <= 0,
// N < 1, or when memory runs out.
int binaural_lc_engine_create(BinauralLcEngine** out, int sampleRate, int block, int inputs);

// New targets for input `index` (ignored outside 0 .. N-1): the direction in degrees (azimuth
// positive to the left) and the direct and diffuse gains. Takes effect over the next block.
// Setting the targets an input already has costs nothing: the filters stay where they landed.
void binaural_lc_engine_set_source(BinauralLcEngine* engine, int index, float azimuthDeg,
                                   float elevationDeg, float directGain, float diffuseGain);

// Renders one block: planes holds `inputs` planes of B frames (at most N are read, missing ones
// are silent); writes
// (overwrites) B frames to outputs[0] (left) and outputs[1] (right).
void binaural_lc_engine_process(BinauralLcEngine* engine, const float* const* planes, int inputs,
                                float* const outputs[kLcEars]);

// The engine's reverberator as the engine makes it: 1 input, 2 outputs, block B, 40 ms of
// pre-delay, the reverberation times and band gain curve of the critical bands, the stored tail.
// Returns late_reverb_create's result.
int binaural_lc_reverb_create(LateReverb** out, int sampleRate, int block);

// Null is ignored.
void binaural_lc_engine_free(BinauralLcEngine* engine);

}  // namespace vrprocessor

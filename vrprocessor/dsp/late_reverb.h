#pragma once
// Late reverberator of the low-complexity binaural renderer: turns a mono signal (the sum of its
// inputs) into a diffuse two-channel tail, in three stages:
// 1. a pre-delay (40 ms in the renderer);
// 2. a recirculating delay inside a 128-band block filterbank (lc_filterbank.h): bins up to 9
//    recirculate every 16384 frames, bins 10 to 29 every 8192 and the rest every 4096, each with
//    the feedback that makes it fall by 60 dB in its reverberation time;
// 3. convolution with a fixed 16384-frame decaying noise tail per output channel (the stored tail,
//    tables/lc_table_data.h), uniformly partitioned in blocks of B, with the later partitions
//    limited to low frequencies (29/128 of the bins for the second 4096 frames, 9/128 after).
// The pre-delay line, ring, history and overlap carry over from block to block; the
// reverberation goes on after the input stops. Until the first non-zero sample leaves the
// pre-delay the output is exactly zero: the transforms would otherwise leave rounding noise
// (around 1e-20) in the frames of that block before it. Until the first non-zero sample leaves the
// pre-delay the output is exactly zero: the transforms would otherwise leave rounding noise
// (around 1e-20) in the frames of that block before it.
//
// Runs on the processing thread; create allocates everything, process allocates nothing.
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;
struct LcFilterbank;

constexpr int kLateReverbRecirculationGroups = 3;
constexpr int kLateReverbRingEntries = 128;

struct LateReverb {
    int sampleRate, blockSize, inputCount, outputCount;  // R, B, I, C
    float* mix;                                          // B: scaled input sum
    float* preDelay;                                     // preDelayLength: delay line
    int preDelayLength;                                  // frames
    int preDelayPosition;
    bool sounding;             // a non-zero sample has left the pre-delay
    LcFilterbank* filterbank;  // block 128, 1 in, 1 out, 129 bins
    Spectrum bins;             // 129: the sub-block's spectrum, then the recirculated one
    Spectrum ring[kLateReverbRingEntries];  // 129, 30 or 10 bins (entries 0-31, 32-63, 64-127)
    int ringPosition[kLateReverbRecirculationGroups];
    float* feedback;     // 129: gain of one pass through the bin's ring
    float* early;        // 2 B: recirculation output, second half zero
    int partitions;      // P = 16384 / B
    Spectrum* tail;      // P x C: partition p of channel c at p * C + c, B + 1 bins
    int* partitionBins;  // P: bins of each partition that take part
    Spectrum* history;   // P: transforms of the last P early blocks, B + 1 bins
    int historyNewest;
    Spectrum* accumulators;  // C, B + 1 bins: the convolution's sum per output
    float* inverse;          // 2 B
    float** overlap;         // C x B: second half of the last inverse transform
    FftPlan* transform;      // real, 2 B points
    float scale;             // 1 / (2 B)
};

// Results of late_reverb_create besides 0: k - 7 for a block size outside the range 128 .. 8191,
// with k = truncate(log2(B + 0.5)) (-1 for 64, 6 for 8192, -8 for B <= 0), and these:
constexpr int kLateReverbBadBlock = 1;     // in range, but not 128, 256, 512, 1024, 2048, 4096
constexpr int kLateReverbBadArgument = 2;  // rate, counts, band arrays or times out of range
constexpr int kLateReverbNoSynthesis = 3;  // a synthesised tail was asked for (see below)
constexpr int kLateReverbNoMemory = 4;

// Builds a reverberator for sample rate R, I inputs, C outputs and blocks of B frames.
// bandCentre, reverbTime and bandGain hold bandCount values each: centres in Hz (ascending),
// reverberation times in seconds (finite, above 0); the feedback interpolates the time linearly
// between the centres. The pre-delay is truncated to whole frames (at least 1, at most 1 s).
// The tail is the stored one (row c for output c, so C is 1 or 2): the library carries no
// synthesis of its own, bandGain is only checked, and useStoredTail false is refused; the stored
// tail is synthesised by the table generator from the same band data the renderer uses.
// On any non-zero result *out is null and nothing is kept.
int late_reverb_create(LateReverb** out, int sampleRate, int bandCount, const float* bandCentre,
                       const float* reverbTime, const float* bandGain, int inputs, int outputs,
                       int block, float preDelayMs, bool useStoredTail);

// Reads I planes of B frames and writes (overwrites) C planes of B frames.
void late_reverb_process(LateReverb* reverb, const float* const* inputs, float* const* outputs);

// Null is ignored.
void late_reverb_free(LateReverb* reverb);

}  // namespace vrprocessor

#pragma once
// Block filterbank of the low-complexity renderers: a DFT filterbank with a long prototype
// window. Each block of B samples is combined with the nine blocks before it (a window of 10 B
// samples folded onto 2 B) and transformed with 2 B points, giving B + 1 bins per block with far
// better band separation than a two-block window. Synthesis overlap-adds ten frames. Analysis
// followed by an untouched synthesis returns the input delayed by 9 B samples (window variant 0)
// or 4 B (variant 1, low delay), to about -100 dB and -60 dB.
//
// Optionally the four lowest bins above DC are each split into two sub-bins by a short filter
// across blocks (lc_band_splitter.h); spectra then have B + 5 bins, the split spectrum lags by
// three blocks, and synthesis merges the sub-bins again.
//
// Spectra are split real/imaginary arrays (Spectrum, stft.h). Runs on the processing thread; the
// create function allocates everything, analysis and synthesis allocate nothing.
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;
struct LcBandSplitter;

struct LcFilterbank {
    int inputs;                // analysis channels
    int outputs;               // synthesis channels
    int block;                 // B: 32, 64, 128, 256, 512 or 1024
    int windowVariant;         // 0 symmetric, 1 low delay
    int analysisPosition;      // ring slot 0 .. 9 of the newest input block
    int synthesisPosition;     // ring slot 0 .. 9 cleared by the next synthesis
    int partitions;            // P = 10
    int transformOrder;        // log2(2 B)
    float* analysisWindow;     // 10 B, scaled prototype, oldest sample first
    float* synthesisWindow;    // 10 B
    float** analysisHistory;   // inputs x 10 B: ring of the last ten input blocks, damaged
                               // samples (vector_ops.h) as 0
    float** synthesisHistory;  // outputs x 10 B: ring of ten overlapping output blocks
    float* work;               // 2 B: folded frame, or inverse-transform result
    LcBandSplitter* splitter;  // null without the low-band split
    FftPlan* plan;             // real, 2 B points
    // Inputs are analysed, and outputs synthesised, two at a time as the real and imaginary parts
    // of one complex transform (faster than two real ones); both null with fewer than two
    // inputs and outputs.
    FftPlan* pairPlan;  // complex, 2 B points
    float* pairWork;    // 4 B: two folded frames interleaved, then 2 B: the second output frame
};

// Builds windows, rings, plan and (when lowBandSplit is nonzero) the band splitter.
// Returns 0, or 1 with *out null for a block size other than 32, 64, 128, 256, 512 or 1024, a
// window variant other than 0 or 1, a negative channel count, or when memory runs out.
int lc_filterbank_create(LcFilterbank** out, int block, int inputs, int outputs, int windowVariant,
                         int lowBandSplit);

// Bins per spectrum: B + 1, or B + 5 with the band splitter.
int lc_filterbank_bins(const LcFilterbank* fb);

// Consumes one block (B samples) of every input plane and writes one spectrum per input
// (lc_filterbank_bins each).
void lc_filterbank_analysis(LcFilterbank* fb, const float* const* inputPlanes, Spectrum* spectra);

// Consumes one spectrum per output and writes one block (B samples) per output plane. With the
// band splitter the spectra are merged in place first, so they are changed.
void lc_filterbank_synthesis(LcFilterbank* fb, Spectrum* spectra, float* const* outputPlanes);

// Frees the splitter, histories, windows, work array, plan and record; null is ignored.
void lc_filterbank_free(LcFilterbank* fb);

}  // namespace vrprocessor

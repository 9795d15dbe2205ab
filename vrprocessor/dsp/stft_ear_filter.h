#pragma once
// Ear filtering of direction signals that exist only as short-time spectra (1024-point frames,
// hop 512, sine windows): each direction's spectrum times its left and right ear responses,
// summed per ear, then windowed overlap-add synthesis. Two inverse transforms per ear replace
// one per direction plus the filtering of every direction's block (a forward transform per
// direction, see direct_binaural_filter.h). The directions come as one spectrum panned per band,
// so the products are formed once, with the responses summed by the directions' gains.
//
// The product is the frame's circular convolution, and the synthesis window no longer meets the
// analysis window where the response delays the frame: a response delaying by D samples keeps
// cos(pi D / N) of a steady signal's amplitude. The stored responses delay by about 50 samples
// from 190 Hz up, but by up to 300 below, where they keep the phase of the measurement's
// loudspeaker roll-off. So the bins are split into a low and a high range; each range's
// responses are advanced by that range's mean group delay before the product, and its ear
// blocks are delayed by as much after the synthesis, which leaves only each bin's remainder to
// the window (a fraction of a decibel). The low range's result is kept apart from the high
// range's up to the output, where both add.
//
// Built on the set-up thread; the per-block call runs on the processing thread and allocates
// nothing.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct StftEarFilter {
    static constexpr int kRanges = 2;  // low, high
    static constexpr int kMaxBands = 64;
    // directions responses of N/2 + 1 bins per ear, each range's advanced by its delay
    Spectrum* left;
    Spectrum* right;
    Spectrum sums[2 * kRanges];    // range r, ear e at 2 r + e: accumulators of the block
    Spectrum mixed[2];             // left, right: the responses summed by each bin's gains
    float* weights;                // N/2 + 1: each bin's gain of the direction being mixed
    int bandStart[kMaxBands + 1];  // the band edges of the block, checked
    float* planes[2 * kRanges];    // H: each sum back in time, before its delay
    float* delayed[2 * kRanges];   // H + delay of the range: delay line, newest at the end
    int delay[kRanges];            // samples each range's advance is given back
    int splitBin;                  // first bin of the high range
    StftSynthesis* synthesis;      // 2 * kRanges channels
    int directions;
    int bins;  // N/2 + 1
    int hop;   // H
};

// Copies the directions' ear responses (N/2 + 1 bins each, the direct filter's 1024-point
// spectra) and prepares them. Returns 0, or 1 with *out null for directions < 1, a frame that is
// not twice the hop or not a power of two, or when memory runs out.
int stft_ear_filter_create(StftEarFilter** out, int directions, int frameLength, int hop,
                           const Spectrum* left, const Spectrum* right);
// The direction spectra of the block, given per band: in band b (bins bandStart[b] ..
// bandStart[b + 1] - 1, bandStart[0] taken as 0, at most kMaxBands bands, edges limited to the
// spectrum and made non-decreasing) direction d's spectrum is gains[d * bands + b] times `x`, plus
// each of the `extraCount` spectra `extra[i]` belongs wholly to direction extraDirection[i] (one
// outside 0 .. directions - 1, or an all-zero spectrum, adds nothing). Bins from
// bandStart[bands] on are silent. Rather than every direction's spectrum times its responses,
// x is multiplied once by the gain-weighted sum of the responses of the directions with a gain
// in the band. left, right: H floats each, written.
void stft_ear_filter_process_bands(StftEarFilter* f, const Spectrum& x, const float* gains,
                                   const int* bandStart, int bands, const Spectrum* extra,
                                   const int32_t* extraDirection, int extraCount, float* left,
                                   float* right);
// Null is ignored.
void stft_ear_filter_free(StftEarFilter* f);

}  // namespace vrprocessor

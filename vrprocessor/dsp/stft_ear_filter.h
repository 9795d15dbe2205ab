#pragma once
// Ear filtering of direction signals that exist only as short-time spectra (1024-point frames,
// hop 512, sine windows): each direction's spectrum times its left and right ear responses,
// summed per ear, then windowed overlap-add synthesis. Two inverse transforms per ear replace
// one per direction plus the filtering of every direction's block (a forward transform per
// direction, see direct_binaural_filter.h).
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
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct StftEarFilter {
    static constexpr int kRanges = 2;  // low, high
    // directions responses of N/2 + 1 bins per ear, each range's advanced by its delay
    Spectrum* left;
    Spectrum* right;
    Spectrum sums[2 * kRanges];   // range r, ear e at 2 r + e: accumulators of the block
    float* planes[2 * kRanges];   // H: each sum back in time, before its delay
    float* delayed[2 * kRanges];  // H + delay of the range: delay line, newest at the end
    int delay[kRanges];           // samples each range's advance is given back
    int splitBin;                 // first bin of the high range
    StftSynthesis* synthesis;     // 2 * kRanges channels
    int directions;
    int bins;  // N/2 + 1
    int hop;   // H
};

// Copies the directions' ear responses (N/2 + 1 bins each, the direct filter's 1024-point
// spectra) and prepares them. Returns 0, or 1 with *out null for directions < 1, a frame that is
// not twice the hop or not a power of two, or when memory runs out.
int stft_ear_filter_create(StftEarFilter** out, int directions, int frameLength, int hop,
                           const Spectrum* left, const Spectrum* right);
// directionSpectra: directions spectra of the block; left, right: H floats each, written. A
// direction whose spectrum is all zero is skipped.
void stft_ear_filter_process(StftEarFilter* f, const Spectrum* directionSpectra, float* left,
                             float* right);
// Null is ignored.
void stft_ear_filter_free(StftEarFilter* f);

}  // namespace vrprocessor

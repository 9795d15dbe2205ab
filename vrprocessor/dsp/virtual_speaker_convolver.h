#pragma once
// Virtual-loudspeaker convolution: each of S loudspeaker planes (H samples per block) is
// convolved with a long response of its own (N-point transform, overlap-add) and added into the
// output plane its loudspeaker currently feeds, with a cross-fade when that plane changes.
// On headphones the output planes are the direction planes of the direct binaural filter; on
// loudspeakers they are the loudspeaker planes.
//
// The tail belongs to the loudspeaker, not to the plane: after a change of plane the end of
// earlier blocks follows the loudspeaker to its new plane, and during a cross-fade the whole
// block (new part and tail) is split between the two planes. Tails are never reset.
//
// The owner fills `responses` after creation (load_hrtf_spectra) and writes `current`,
// `previous` and `crossfade` before each block. Processing thread, no allocation after create.
//
// The long responses are applied by uniformly partitioned overlap-save convolution in frames of
// 2H: the N-point response is split into N / H partitions of H taps, each transformed once, and
// every block costs one 2H-point forward and one inverse transform per loudspeaker instead of a
// pair of N-point ones. For responses up to N - H + 1 taps (every stored one) the output is
// exactly the zero-padded N-point overlap-add; a longer response convolves linearly instead of
// wrapping within the frame. A partition holding less than 1e-12 of its response's energy (the
// rounding residue of a stretch that is silent in the response) is skipped.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;

struct VirtualSpeakerConvolver {
    int32_t* current;        // S: output plane each loudspeaker feeds now
    int32_t* previous;       // S: plane it fed before the last change
    uint8_t* crossfade;      // S: nonzero fades this block from `previous` to `current`
    float* fadeIn;           // H: sin^2(pi i / (2H))
    float* fadeOut;          // H: 1 - fadeIn
    Spectrum* responses;     // S responses of N/2 + 1 bins, filled by the owner
    FftPlan* plan;           // real, length N, unmeasured: turns the responses into partitions
    FftPlan* framePlan;      // real, length 2H
    Spectrum* partitions;    // S x P spectra of H + 1 bins: the responses' H-tap partitions
    uint8_t* partitionUsed;  // S x P: 0 for a partition that is silent (skipped)
    Spectrum* history;       // S x P spectra of the last P input frames, a ring at `ringPosition`
    float** lastBlock;       // S x H: the previous input block (first half of the next frame)
    Spectrum sum;            // H + 1 bins: work spectrum
    float* inputFrame;       // 2H
    float* outputFrame;      // N
    int ringPosition;
    bool prepared;       // partitions match the responses
    int speakers;        // S
    int block;           // H
    int fftSize;         // N
    int partitionCount;  // P = N / H
};

// Standard loudspeaker-to-direction maps of the headphone renderers over the 36 measured
// directions: three loudspeakers below, six on the horizon and three above for 12; a ring of
// eight for 8.
constexpr int kStandardMap12[12] = {4, 7, 10, 13, 15, 17, 19, 21, 23, 24, 27, 30};
constexpr int kStandardMap8[8] = {10, 8, 5, 3, 32, 30, 27, 25};

// Returns 0, or 1 with *out null for S < 1, an N that is not a power of two, H not a power of
// two in 1..N/2, or when memory runs out. standardMaps puts the 12- or 8-loudspeaker map into
// `current` and `previous` (any other S, or no request: 0 .. S-1). Cross-fade flags start at 0.
// Without `convolves` only the responses, the loudspeakers' planes and the fades are made, for
// an owner that applies the responses itself (joined with ear responses, say): the plans,
// partitions and history are left out and process does nothing.
int virtual_speaker_binaural_create(VirtualSpeakerConvolver** out, int block, int fftSize,
                                    int speakers, bool standardMaps, bool convolves = true);
// speakerPlanes: S pointers to H floats. Adds H samples into outputPlanes[current[s]] (and
// [previous[s]] while cross-fading); never clears them: the owner clears or prefills. The
// planes named by current/previous must exist.
void virtual_speaker_binaural_process(VirtualSpeakerConvolver* c, float** outputPlanes,
                                      const float* const* speakerPlanes);
void virtual_speaker_binaural_free(VirtualSpeakerConvolver* c);
// Call after changing `responses` once processing has begun; the next block re-partitions them
// (without allocating).
void virtual_speaker_binaural_responses_changed(VirtualSpeakerConvolver* c);

}  // namespace vrprocessor

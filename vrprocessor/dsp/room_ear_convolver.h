#pragma once
// Virtual loudspeakers heard on headphones: each of S loudspeaker planes (H samples per block) is
// convolved with its long room response and then with the left and right ear responses of the
// direction it stands at, and everything is summed per ear. Both responses are joined into one
// per loudspeaker and ear when the convolver is made, so a block costs one 2H-point forward
// transform per loudspeaker and one inverse per ear: the spectra of all loudspeakers are summed
// per ear before the inverse transforms, where filtering the room response into a direction
// plane and that plane through the ears costs three transforms per loudspeaker.
//
// The joined responses are applied by uniformly partitioned overlap-save convolution in frames
// of 2H (partitions of H taps), which is the exact linear convolution; a partition holding less
// than 1e-12 of its response's energy (rounding residue of silence) is skipped. The loudspeakers
// stay at their directions: there is no cross-fade between directions.
//
// Made on the set-up thread (all transforms of the responses happen there); the per-block call
// runs on the processing thread and allocates nothing.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;

struct RoomEarConvolver {
    FftPlan* framePlan;      // real, length 2H
    Spectrum* partitions;    // S x 2 x P spectra of H + 1 bins: loudspeaker s, ear e at (2s + e) P
    uint8_t* partitionUsed;  // S x 2 x P: 0 for a partition that is silent (skipped)
    Spectrum* history;       // S x P spectra of the last P input frames, a ring at `ringPosition`
    float** lastBlock;       // S x H: the previous input block (first half of the next frame)
    Spectrum sums[2];        // H + 1 bins: left, right
    float* inputFrame;       // 2H
    float* outputFrame;      // 2H
    int ringPosition;
    int speakers;        // S
    int block;           // H
    int partitionCount;  // P
};

// rooms: S spectra of roomFft / 2 + 1 bins (responses of at most roomFft taps); left, right: the
// ear responses of every direction, earFft / 2 + 1 bins each (at most earFft taps);
// speakerDirection: S indices into them. Returns 0, or 1 with *out null for S < 1, H not a power
// of two, transform sizes that are not powers of two, or when memory runs out. The caller checks
// that the directions exist.
int room_ear_convolver_create(RoomEarConvolver** out, int block, int speakers, int roomFft,
                              const Spectrum* rooms, int earFft, const Spectrum* left,
                              const Spectrum* right, const int* speakerDirection);
// speakerPlanes: S pointers to H floats; left, right: H floats each, written.
void room_ear_convolver_process(RoomEarConvolver* c, const float* const* speakerPlanes, float* left,
                                float* right);
// Null is ignored.
void room_ear_convolver_free(RoomEarConvolver* c);

}  // namespace vrprocessor

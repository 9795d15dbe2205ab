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
// than 1e-12 of its response's energy (rounding residue of silence) is skipped.
//
// Fixed loudspeakers (room_ear_convolver_create) stay at their directions. Moving ones
// (room_ear_convolver_create_moving) each have a short list of directions they may stand at, all
// joined in advance; per block the caller says where each stands, and a loudspeaker that moves
// cross-fades from the old direction's ears to the new one's. The fade comes after the ear
// filters, and the whole of the loudspeaker's sound (tail included) is heard from wherever it
// stands: filtering a faded direction plane through the ears instead differs only in the ear
// responses' short tails around a move.
//
// Made on the set-up thread (all transforms of the responses happen there); the per-block call
// runs on the processing thread and allocates nothing.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct FftPlan;

struct RoomEarConvolver {
    FftPlan* framePlan;  // real, length 2H
    // S x C x 2 x P spectra of H + 1 bins: loudspeaker s at its choice c, ear e, at
    // ((s C + c) 2 + e) P.
    Spectrum* partitions;
    float* partitionStore;   // the bins of the partitions that are not silent, in one block
                             // (silent ones have none)
    uint8_t* partitionUsed;  // S x C x 2 x P: 0 for a partition that is silent (skipped)
    int32_t* choiceOf;       // S x D: the choice of direction d for loudspeaker s, or -1
    Spectrum* history;       // S x P spectra of the last P input frames, a ring at `ringPosition`
    float** lastBlock;       // S x H: the previous input block (first half of the next frame)
    Spectrum sums[2];        // H + 1 bins: left, right
    Spectrum fading[2][2];   // H + 1 bins, [fading in, fading out][ear]: moving loudspeakers only
    float* inputFrame;       // 2H
    float* outputFrame;      // 2H
    int ringPosition;
    int speakers;        // S
    int choices;         // C: 1 for fixed loudspeakers
    int directions;      // D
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
// Moving loudspeakers over `directions` ear responses: loudspeaker s may stand at the `choices`
// directions choiceDirection[s * choices ...] (distinct, inside 0 .. directions - 1). Returns 0,
// or 1 with *out null for the shapes above, choices < 1, or a choice outside the directions or
// named twice for one loudspeaker.
int room_ear_convolver_create_moving(RoomEarConvolver** out, int block, int speakers, int roomFft,
                                     const Spectrum* rooms, int earFft, const Spectrum* left,
                                     const Spectrum* right, int directions, int choices,
                                     const int* choiceDirection);
// speakerPlanes: S pointers to H floats; left, right: H floats each, written.
void room_ear_convolver_process(RoomEarConvolver* c, const float* const* speakerPlanes, float* left,
                                float* right);
// Moving loudspeakers: loudspeaker s stands at direction current[s]; while crossfade[s] is
// nonzero it fades from previous[s] (times fadeOut) to current[s] (times fadeIn) within the
// block. A direction that is not among its choices leaves it silent in this block (its input
// still enters its history). fadeIn, fadeOut: H floats.
void room_ear_convolver_process_moving(RoomEarConvolver* c, const float* const* speakerPlanes,
                                       const int32_t* current, const int32_t* previous,
                                       const uint8_t* crossfade, const float* fadeIn,
                                       const float* fadeOut, float* left, float* right);
// Null is ignored.
void room_ear_convolver_free(RoomEarConvolver* c);

}  // namespace vrprocessor

#pragma once
// Per-block buffers of the binaural renderer: the spectra and time planes that flow between its
// stages within one block. Made once at Init with everything allocated (spectra and planes
// zeroed); the stages overwrite them every block. Spectra are N/2 + 1 bins of an N-point frame.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct BinauralBuffers {
    Spectrum* inputSpectra;      // inputCount: STFT of each input channel
    uint8_t* distanceMode;       // inputCount, 0: 1 when the channel uses the distance model
    float* directGain;           // inputCount, 0
    float* diffuseGain;          // inputCount, 0
    Spectrum* directionSpectra;  // directionCount: direction bus before synthesis
    Spectrum* speakerSpectra;    // speakerCount: virtual loudspeaker bus before synthesis
    float** speakerSignals;      // speakerCount x hop
    float* left;                 // hop: rendered ear signals
    float* right;                // hop
    float* directLeft;           // hop: the direct part's ear signals, added into left, right
    float* directRight;          // hop
    Spectrum silence;            // bins, all zero
    // directionCount: the direction spectra that got any part in this block and their
    // directions, in direction order, as many as there are; set after the panning.
    Spectrum* heldSpectra;
    int32_t* heldDirection;
    int speakerCount;
    int directionCount;
    int inputCount;
    int bins;  // frame / 2 + 1
    int hop;
};

// Returns 0, or 1 with *out null for a negative count, frame < 2, hop < 1, or when memory runs
// out.
int binaural_buffers_create(BinauralBuffers** out, int inputs, int directions, int frame, int hop,
                            int speakers);
void binaural_buffers_free(BinauralBuffers* b);

}  // namespace vrprocessor

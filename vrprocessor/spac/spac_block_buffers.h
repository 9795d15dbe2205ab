#pragma once
// The spectra and time planes the spatial-capture stages hand to each other within one block of
// one processor. Made once in Init with everything allocated and zeroed; the stages overwrite
// them every block. A spectrum pair holds fftSize/2 + 1 bins, a time plane hop samples.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct SpacBlockBuffers {
    Spectrum* micSpectra = nullptr;        // micCount: STFT of the block per microphone
    float* newWeight = nullptr;            // bandCount, 0.5: weight of the new panning gains
    float* oldWeight = nullptr;            // bandCount, 0.5: weight of the previous gains
    float** directionPlanes = nullptr;     // directionCount x hop: time signal per direction
    float** diffusePlanes = nullptr;       // diffuseCount x hop: time signal per diffuse channel
    float* left = nullptr;                 // hop: headphone output of the block
    float* right = nullptr;                // hop
    float yaw = 0.0f;                      // listener yaw, radians
    Spectrum* directionSpectra = nullptr;  // directionCount: direct stream per direction
    Spectrum* diffuseSpectra = nullptr;    // diffuseCount: diffuse stream per diffuse channel
    int32_t diffuseCount = 0;
    int32_t directionCount = 0;
    int32_t micCount = 0;
    int32_t bandCount = 0;
    int32_t bins = 0;  // fftSize/2 + 1
    int32_t hop = 0;
};

// Returns 0, or 1 with *out null for a negative count, fftSize < 2, hop < 1, or when memory runs
// out.
int spac_buffers_create(SpacBlockBuffers** out, int micCount, int directionCount, int fftSize,
                        int hop, int diffuseCount, int bandCount);
// Null is ignored.
void spac_buffers_free(SpacBlockBuffers* buffers);

}  // namespace vrprocessor

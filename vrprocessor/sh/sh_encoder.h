#pragma once
// First-order spherical-harmonic encoder: pans N input channels into W (order 0) or W, Y, Z, X
// (order 1). A unit source at azimuth a, elevation e contributes W = 1, Y = cos e sin a,
// Z = sin e, X = cos e cos a. Every coefficient change fades in linearly over the next block.
// One thread at a time; nothing is allocated per block.
#include <cstdint>

namespace vrprocessor {

struct ChannelGains;

struct ShEncoder {
    int inputs;
    int shCount;            // 1 for order 0, 4 for order 1
    int blockLength;        // samples per block
    float* current;         // inputs x shCount: the coefficients the last block ended on
    float* target;          // inputs x shCount: the coefficients the next block fades to
    uint8_t* distanceFlag;  // inputs: 1 divides by the distance (objects), 0 does not
    float* fadeIn;          // blockLength: (i + 1) / n
    float* fadeOut;         // blockLength: 1 - (i + 1) / n
};

// Makes an encoder of `inputs` channels, order 0 or 1, `blockLength` samples per block, with
// each input's current and target coefficients those of unit gain at its direction
// (azimuthRad, elevationRad: `inputs` floats each). Returns 0, or 1 with *out null for an order
// above 1, a count or length below 1, or when memory runs out (nothing is left allocated).
int sh_encoder_create(ShEncoder** out, int inputs, int order, int blockLength,
                      const float* azimuthRad, const float* elevationRad);

// New target of input `index`: gain c = 0 when muted, else its gain, divided by
// max(0.25, distance) when its distance flag is set; times the direction's coefficients.
// Ignored for an index outside 0..inputs-1.
void sh_encoder_set_channel(ShEncoder* encoder, const ChannelGains* gains, int index,
                            float azimuthDeg, float elevationDeg, float distance);

// inputs: `inputs` planes of blockLength samples; outputs: shCount planes of blockLength.
// Output k, sample i = sum over inputs of x[i] (current[k] (1 - (i+1)/n) + target[k] (i+1)/n);
// afterwards current = target.
void sh_encoder_process(ShEncoder* encoder, const float* const* inputs, float* const* outputs);

// Null is ignored.
void sh_encoder_free(ShEncoder* encoder);

// The unit-gain coefficients of a direction (radians) into `coefficients` (shCount floats).
void sh_direction_coefficients(float azimuthRad, float elevationRad, int shCount,
                               float* coefficients);

}  // namespace vrprocessor

#pragma once
// Turns a first-order spherical-harmonic stream with the listener's head: W passes unchanged;
// Y, Z, X are mixed by the rotation that takes the scene into the head frame, faded linearly
// from the previous block's rotation over each block. One thread at a time; nothing is
// allocated per block.
namespace vrprocessor {

struct SourceDirections;

struct ShRotator {
    int shCount;             // 1 for order 0, 4 for order 1
    int blockLength;         // samples per block
    float current[3][3];     // rows Y, Z, X; columns the inputs Y, Z, X (identity at creation)
    float target[3][3];      // the same for this block (zero at creation)
    float* fadeIn;           // blockLength: (i + 1) / n
    float* fadeOut;          // blockLength: 1 - (i + 1) / n
    float* output[4];        // shCount planes of blockLength: the rotated stream
    SourceDirections* axes;  // +Y, +Z and +X, rotated every block
};

// Returns 0, or 1 with *out null for an order above 1, a length below 1, or when memory runs
// out (nothing is left allocated).
int sh_rotator_create(ShRotator** out, int order, int blockLength);

// inputs: shCount planes W, Y, Z, X of blockLength samples. Listener orientation in degrees
// (the listener control's yaw, pitch, roll). The result is in rotator->output.
void sh_rotator_process(ShRotator* rotator, const float* const* inputs, double yawDeg,
                        double pitchDeg, double rollDeg);

// Null is ignored.
void sh_rotator_free(ShRotator* rotator);

}  // namespace vrprocessor

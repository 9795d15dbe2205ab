/*
 * Rotates the directional channels with a 3x3 matrix obtained by turning three unit axes through
 * the same routine that turns source directions, so both follow one angle convention. Each block
 * computes a new target matrix, crossfades from the current one and then stores the target as
 * current. The results stay in planes owned by the rotator and are overwritten by the next call.
 */
#include "vrprocessor/sh/sh_rotator.h"

#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {
namespace {

// The three axes the rotation is read from, in the column order of the mixing rows:
// +Y (azimuth 90, elevation 0), +Z (elevation 90) and +X (straight ahead), degrees.
constexpr float kAxisAzimuthDeg[3] = {90.0f, 0.0f, 0.0f};
constexpr float kAxisElevationDeg[3] = {0.0f, 90.0f, 0.0f};

}  // namespace

int sh_rotator_create(ShRotator** out, int order, int blockLength) {
    *out = nullptr;
    if (order < 0 || order > 1 || blockLength < 1) return 1;
    auto* r = new (std::nothrow) ShRotator{};
    if (!r) return 1;
    r->shCount = order == 1 ? 4 : 1;
    r->blockLength = blockLength;
    // Starting from identity means the first block fades from the unrotated scene to the
    // listener's orientation.
    for (int i = 0; i < 3; ++i) r->current[i][i] = 1.0f;
    r->fadeIn = aligned_floats(blockLength);
    r->fadeOut = aligned_floats(blockLength);
    bool ok = r->fadeIn && r->fadeOut;
    for (int k = 0; k < r->shCount && ok; ++k) ok = (r->output[k] = aligned_floats(blockLength));
    if (ok) {
        r->axes = source_directions_create(3);
        ok = r->axes != nullptr;
    }
    if (!ok) {
        sh_rotator_free(r);
        return 1;
    }
    for (int a = 0; a < 3; ++a)
        source_directions_set(r->axes, a, kAxisAzimuthDeg[a], kAxisElevationDeg[a], 1.0f);
    for (int i = 0; i < blockLength; ++i) {
        r->fadeIn[i] = static_cast<float>(i + 1) / static_cast<float>(blockLength);
        r->fadeOut[i] = 1.0f - r->fadeIn[i];
    }
    *out = r;
    return 0;
}

void sh_rotator_process(ShRotator* rotator, const float* const* inputs, double yawDeg,
                        double pitchDeg, double rollDeg) {
    const int n = rotator->blockLength;
    std::memcpy(rotator->output[0], inputs[0], sizeof(float) * static_cast<size_t>(n));
    // W has no direction, so for order 0 the copy above is the whole result, and the planes for Y,
    // Z and X do not exist.
    if (rotator->shCount < 4) return;
    float yawRad = 0.0f;
    rotate_source_directions(rotator->axes, yawDeg, pitchDeg, rollDeg, 3, &yawRad);
    const SourceDirections& a = *rotator->axes;
    // Column c records where axis c lands, with its components in the channel order Y, Z, X. If
    // the rotation carries +X onto +Y, column 2 becomes (1, 0, 0), and the X input comes out
    // entirely in the Y output.
    for (int c = 0; c < 3; ++c) {
        rotator->target[0][c] = a.y[c];
        rotator->target[1][c] = a.z[c];
        rotator->target[2][c] = a.x[c];
    }
    const float* y = inputs[1];
    const float* z = inputs[2];
    const float* x = inputs[3];
    const float* fi = rotator->fadeIn;
    const float* fo = rotator->fadeOut;
    for (int row = 0; row < 3; ++row) {
        const float* cur = rotator->current[row];
        const float* tgt = rotator->target[row];
        float* out = rotator->output[1 + row];
        // Both matrices are applied to every sample and their results blended. At the last sample
        // fo is 0, so the block ends exactly on the target rotation, where the next one begins.
        for (int i = 0; i < n; ++i) {
            const float before = y[i] * cur[0] + z[i] * cur[1] + x[i] * cur[2];
            const float after = y[i] * tgt[0] + z[i] * tgt[1] + x[i] * tgt[2];
            out[i] = before * fo[i] + after * fi[i];
        }
    }
    std::memcpy(rotator->current, rotator->target, sizeof(rotator->current));
}

void sh_rotator_free(ShRotator* rotator) {
    if (!rotator) return;
    aligned_free(rotator->fadeIn);
    aligned_free(rotator->fadeOut);
    for (float* plane : rotator->output) aligned_free(plane);
    source_directions_free(rotator->axes);
    delete rotator;
}

}  // namespace vrprocessor

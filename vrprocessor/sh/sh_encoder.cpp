/*
 * Pans input channels into a spherical-harmonic stream through a matrix of coefficients, one row
 * per input. sh_encoder_set_channel writes only the target matrix, and sh_encoder_process fades
 * from current to target and then makes them equal. A change therefore takes effect over exactly
 * one block, and if a channel is set several times between blocks the last setting wins.
 */
#include "vrprocessor/sh/sh_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {
namespace {

// Objects closer than this are not made louder: the gain is divided by at most 4.
constexpr float kNearestDistance = 0.25f;

// For n = 4 fadeIn is 0.25, 0.5, 0.75, 1 and fadeOut 0.75, 0.5, 0.25, 0. The last sample rests
// wholly on the new value, so the next block can start from it without a step.
void fill_ramps(float* fadeIn, float* fadeOut, int n) {
    for (int i = 0; i < n; ++i) {
        fadeIn[i] = static_cast<float>(i + 1) / static_cast<float>(n);
        fadeOut[i] = 1.0f - fadeIn[i];
    }
}

}  // namespace

void sh_direction_coefficients(float azimuthRad, float elevationRad, int shCount,
                               float* coefficients) {
    coefficients[0] = 1.0f;
    // Order 0 callers provide room for a single float per direction, so nothing past W may be
    // written.
    if (shCount < 4) return;
    const float ce = std::cos(elevationRad);
    coefficients[1] = ce * std::sin(azimuthRad);
    coefficients[2] = std::sin(elevationRad);
    coefficients[3] = ce * std::cos(azimuthRad);
}

int sh_encoder_create(ShEncoder** out, int inputs, int order, int blockLength,
                      const float* azimuthRad, const float* elevationRad) {
    *out = nullptr;
    if (order < 0 || order > 1 || inputs < 1 || blockLength < 1) return 1;
    auto* e = new (std::nothrow) ShEncoder{};
    if (!e) return 1;
    e->inputs = inputs;
    e->shCount = order == 1 ? 4 : 1;
    e->blockLength = blockLength;
    const long coefficients = static_cast<long>(inputs) * e->shCount;
    e->current = aligned_floats(coefficients);
    e->target = aligned_floats(coefficients);
    // The trailing parentheses zero the flags: inputs ignore distance until a flag is set.
    e->distanceFlag = new (std::nothrow) uint8_t[static_cast<size_t>(inputs)]();
    e->fadeIn = aligned_floats(blockLength);
    e->fadeOut = aligned_floats(blockLength);
    if (!e->current || !e->target || !e->distanceFlag || !e->fadeIn || !e->fadeOut) {
        sh_encoder_free(e);
        return 1;
    }
    // With both matrices equal, the first block plays at its final gains instead of fading up from
    // silence.
    for (int i = 0; i < inputs; ++i) {
        float* c = e->current + static_cast<long>(i) * e->shCount;
        sh_direction_coefficients(azimuthRad[i], elevationRad[i], e->shCount, c);
        std::memcpy(e->target + static_cast<long>(i) * e->shCount, c,
                    sizeof(float) * static_cast<size_t>(e->shCount));
    }
    fill_ramps(e->fadeIn, e->fadeOut, blockLength);
    *out = e;
    return 0;
}

void sh_encoder_set_channel(ShEncoder* encoder, const ChannelGains* gains, int index,
                            float azimuthDeg, float elevationDeg, float distance) {
    if (!encoder || index < 0 || index >= encoder->inputs) return;
    float c = channel_gains_get_mute(gains, index)
                  ? 0.0f
                  : static_cast<float>(channel_gains_get_gain(gains, index));
    // The lower bound also keeps a distance of 0 from dividing by zero. At distance 2 the gain
    // halves; at 0.1 the divisor is 0.25, so the gain is multiplied by 4.
    if (encoder->distanceFlag[index]) c /= std::max(kNearestDistance, distance);
    float* t = encoder->target + static_cast<long>(index) * encoder->shCount;
    sh_direction_coefficients(deg_to_rad(azimuthDeg), deg_to_rad(elevationDeg), encoder->shCount,
                              t);
    for (int k = 0; k < encoder->shCount; ++k) t[k] *= c;
}

void sh_encoder_process(ShEncoder* encoder, const float* const* inputs, float* const* outputs) {
    const int n = encoder->blockLength;
    const int sh = encoder->shCount;
    // Inputs are accumulated into the outputs, so these must start at zero and must not share
    // memory with the input planes.
    for (int k = 0; k < sh; ++k) std::memset(outputs[k], 0, sizeof(float) * static_cast<size_t>(n));
    for (int in = 0; in < encoder->inputs; ++in) {
        const float* x = inputs[in];
        float* cur = encoder->current + static_cast<long>(in) * sh;
        const float* tgt = encoder->target + static_cast<long>(in) * sh;
        for (int k = 0; k < sh; ++k) {
            float* y = outputs[k];
            const float a = cur[k], b = tgt[k];
            // Exact comparison works because current is copied from target after each block: an
            // untouched coefficient matches bit for bit and skips the ramp, and a silent one skips
            // the loop altogether.
            if (a == b) {
                if (a != 0.0f)
                    for (int i = 0; i < n; ++i) y[i] += x[i] * a;
            } else {
                const float* fo = encoder->fadeOut;
                const float* fi = encoder->fadeIn;
                // Fading from a = 1 to b = 0.5 over four samples gives the weights 0.875, 0.75,
                // 0.625 and 0.5.
                for (int i = 0; i < n; ++i) y[i] += x[i] * a * fo[i] + x[i] * b * fi[i];
            }
            cur[k] = b;
        }
    }
}

void sh_encoder_free(ShEncoder* encoder) {
    if (!encoder) return;
    aligned_free(encoder->current);
    aligned_free(encoder->target);
    delete[] encoder->distanceFlag;
    aligned_free(encoder->fadeIn);
    aligned_free(encoder->fadeOut);
    delete encoder;
}

}  // namespace vrprocessor

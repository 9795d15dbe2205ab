/*
 * Filters planar channels with one fixed recursive filter whose memory carries over from block to
 * block. Creation allocates zeroed rings and copies the coefficients in; processing takes one
 * sample of every channel before moving to the next, because the channels share a single ring
 * position; freeing also serves as the failure path of creation.
 */
#include "vrprocessor/spac/mic_equalizer.h"

#include <algorithm>
#include <new>

namespace vrprocessor {
namespace {

constexpr int kOrder = 10;
constexpr float kFeedForward[kOrder + 1] = {0.0f,       0.533323f,   0.168896f,  0.122714f,
                                            -0.285022f, -0.384742f,  -0.134749f, -0.124966f,
                                            0.135289f,  -0.0152889f, 0.0578175f};
constexpr float kFeedback[kOrder + 1] = {1.0f,       -0.109683f, 0.0833363f, -0.622194f,
                                         -0.544547f, 0.0467108f, -0.145707f, 0.371367f,
                                         -0.106691f, 0.133171f,  -0.0426621f};

// Returns the whole set of rings or null: when one allocation fails, the rings made before it are
// freed.
float** alloc_rings(int channels, int length) {
    auto** rings = new (std::nothrow) float*[channels]();
    if (!rings) return nullptr;
    for (int c = 0; c < channels; ++c) {
        rings[c] = new (std::nothrow) float[length]();
        if (!rings[c]) {
            for (int k = 0; k < c; ++k) delete[] rings[k];
            delete[] rings;
            return nullptr;
        }
    }
    return rings;
}

void free_rings(float** rings, int channels) {
    if (!rings) return;
    for (int c = 0; c < channels; ++c) delete[] rings[c];
    delete[] rings;
}

}  // namespace

int mic_eq_create(MicEqualizer** out, int channelCount, int frameCount) {
    if (channelCount < 1 || frameCount < 1) return -1;
    auto* eq = new (std::nothrow) MicEqualizer;
    if (!eq) return -1;
    eq->channelCount = channelCount;
    eq->frameCount = frameCount;
    eq->order = kOrder;
    eq->output = alloc_rings(channelCount, kOrder + 1);
    eq->input = alloc_rings(channelCount, kOrder + 1);
    eq->a = new (std::nothrow) float[kOrder + 1];
    eq->b = new (std::nothrow) float[kOrder + 1];
    // The record's pointers default to null, so mic_eq_free copes with whichever allocation
    // failed.
    if (!eq->output || !eq->input || !eq->a || !eq->b) {
        mic_eq_free(eq);
        return -1;
    }
    std::copy(kFeedback, kFeedback + kOrder + 1, eq->a);
    std::copy(kFeedForward, kFeedForward + kOrder + 1, eq->b);
    *out = eq;
    return 0;
}

void mic_eq_process(MicEqualizer* eq, const float* const* in, float* const* out) {
    const int order = eq->order;
    const float* a = eq->a;
    const float* b = eq->b;
    for (int n = 0; n < eq->frameCount; ++n) {
        const int p = eq->position;
        for (int c = 0; c < eq->channelCount; ++c) {
            float* x = eq->input[c];
            float* y = eq->output[c];
            // Replaces the oldest input. Reading in before out is written at the same index is
            // what lets both be one buffer.
            x[p] = in[c][n];
            float acc = b[0] * x[p];
            // Ring slot (p + k) mod (order + 1) holds the values of k samples ago; the terms are
            // added in the order of the difference equation.
            int i = p;
            for (int k = 1; k <= order; ++k) {
                // With order 10 and p = 9, k = 1 reads slot 10 and k = 2 wraps to slot 0.
                if (++i > order) i = 0;
                acc -= y[i] * a[k];
                acc += x[i] * b[k];
            }
            y[p] = acc;
            out[c][n] = acc;
        }
        // Steps back only after the last channel has used p, so the slot just written becomes k =
        // 1 of the next sample; 0 wraps to order.
        eq->position = p - 1 < 0 ? order : p - 1;
    }
}

void mic_eq_free(MicEqualizer* eq) {
    if (!eq) return;
    free_rings(eq->output, eq->output ? eq->channelCount : 0);
    free_rings(eq->input, eq->input ? eq->channelCount : 0);
    delete[] eq->a;
    delete[] eq->b;
    delete eq;
}

}  // namespace vrprocessor

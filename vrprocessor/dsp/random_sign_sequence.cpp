#include "vrprocessor/dsp/random_sign_sequence.h"

#include <cstdint>
#include <random>

namespace vrprocessor {

namespace {
constexpr uint32_t kSeedOffset = 12345;
constexpr float kTwoTo32 = 4294967296.0f;
}  // namespace

void random_sign_sequence(float* out, int count, int seed) {
    // Unsigned arithmetic: a negative seed wraps like the 32-bit seed it stands for.
    std::mt19937 engine(static_cast<uint32_t>(seed) + kSeedOffset);
    for (int i = 0; i < count; ++i) {
        const float u = static_cast<float>(engine()) / kTwoTo32;
        out[i] = u > 0.5f ? 1.0f : -1.0f;
    }
}

}  // namespace vrprocessor

/*
 * Turns each channel's distance or direct ratio into one direct and one diffuse gain, with no
 * state kept between calls. The channel's mode flag picks the distance curves or the ratio split,
 * and an optional gain then scales both results.
 */
#include "vrprocessor/processors/binaural/distance_model.h"

#include <algorithm>
#include <cmath>

namespace vrprocessor {
namespace {

constexpr float kMinDistance = 0.25f;
constexpr float kMaxDistance = 100.0f;
constexpr double kDirectAtUnit = 0.8952;
constexpr double kDirectExponent = 0.74;
constexpr double kDiffuseNear = 0.2574;  // up to 10 units, times b
constexpr double kDiffuseNearExponent = 0.1667;
constexpr double kDiffuseFar = 0.5545;  // beyond 10 units, times b
constexpr double kDiffuseFarExponent = 0.5;
constexpr float kFarDistance = 10.0f;

}  // namespace

void distance_gains(const float* directRatio, const float* distance, const uint8_t* distanceMode,
                    float* directGain, float* diffuseGain, int speakers, int channels,
                    const float* effectiveGain) {
    // The max avoids a division by zero when no loudspeakers are given.
    const double b = std::sqrt(1.0 / std::max(speakers, 1)) * std::sqrt(3.0);
    for (int i = 0; i < channels; ++i) {
        double direct, diffuse;
        if (distanceMode[i]) {
            // A NaN distance is treated as the nearest one rather than spreading NaN.
            const float g = std::isnan(distance[i])
                                ? kMinDistance
                                : std::clamp(distance[i], kMinDistance, kMaxDistance);
            const double inv = 1.0 / g;
            // At the nearest distance, 0.25, the direct gain peaks at about 2.5.
            direct = kDirectAtUnit * std::pow(inv, kDirectExponent);
            // The pieces join without a jump: the power is 1 at distance 1, and at 10 with 12
            // loudspeakers both outer curves give about 0.0877.
            if (g < 1.0f)
                diffuse = b * kDiffuseNear;
            else if (g <= kFarDistance)
                diffuse = b * kDiffuseNear * std::pow(inv, kDiffuseNearExponent);
            else
                diffuse = b * kDiffuseFar * std::pow(inv, kDiffuseFarExponent);
        } else {
            // Clamping keeps both square roots real. Example: ratio 0.75 with 12 loudspeakers
            // gives direct 0.866 and diffuse 0.25.
            const double r = std::clamp(static_cast<double>(directRatio[i]), 0.0, 1.0);
            direct = std::sqrt(r);
            diffuse = b * std::sqrt(1.0 - r);
        }
        // Both parts get the same factor, so the channel's level changes but its direct-to-diffuse
        // balance does not.
        if (effectiveGain) {
            direct *= effectiveGain[i];
            diffuse *= effectiveGain[i];
        }
        directGain[i] = static_cast<float>(direct);
        diffuseGain[i] = static_cast<float>(diffuse);
    }
}

}  // namespace vrprocessor

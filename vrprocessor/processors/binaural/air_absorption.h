#pragma once
// Air absorption of distant objects: 100 real-valued filters, filter n attenuating as air does
// over (n - 10) metres beyond the first 10 (a quadratic fit of dB per kilometre over frequency).
// Applied to channels that use the distance model and lie beyond 10 units.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct AirAbsorption {
    float** filters;  // kAirFilterCount x (frame / 2 + 1) real gains
    int frame;
};

constexpr int kAirFilterCount = 100;

// Returns 0, or 1 with *out null for frame < 2, sampleRate < 1 or when memory runs out.
int air_absorption_create(AirAbsorption** out, int frame, int sampleRate);
// Multiplies bins 0 .. frame/2 of each qualifying channel's spectrum by filter
// n = round(distance) clamped to 0 .. 99. distance, distanceMode: channels entries.
void air_absorption_apply(const AirAbsorption* air, Spectrum* spectra, const float* distance,
                          const uint8_t* distanceMode, int channels);
void air_absorption_free(AirAbsorption* air);

}  // namespace vrprocessor

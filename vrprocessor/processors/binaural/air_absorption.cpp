/*
 * Builds a table of gain curves over frequency, one row per unit of distance, and scales each
 * distant channel's spectrum by the row nearest to its distance. All the pow calls happen at
 * creation, so the per-block step only picks a row and multiplies. The gains are real and applied
 * equally to both parts of a bin, which leaves the phase alone.
 */
#include "vrprocessor/processors/binaural/air_absorption.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/base/aligned_memory.h"

namespace vrprocessor {
namespace {

// Attenuation of air in dB per kilometre: a + b f + c f^2, f in Hz.
constexpr double kDbPerKmSquare = 1.397739e-6;
constexpr double kDbPerKmLinear = 0.0017093407;
constexpr double kDbPerKmConstant = 0.75293523;
// The first 10 units are free: close sources are not filtered.
constexpr int kFreeDistance = 10;

}  // namespace

int air_absorption_create(AirAbsorption** out, int frame, int sampleRate) {
    *out = nullptr;
    if (frame < 2 || sampleRate < 1) return 1;
    auto* air = new (std::nothrow) AirAbsorption{};
    if (!air) return 1;
    air->frame = frame;
    const int bins = frame / 2 + 1;
    air->filters = new (std::nothrow) float*[kAirFilterCount]();
    bool ok = air->filters != nullptr;
    // Stops at the first failed row; the rows not reached stay null from the zeroed array, so the
    // cleanup reads no uninitialised pointer.
    for (int n = 0; ok && n < kAirFilterCount; ++n) ok = (air->filters[n] = aligned_floats(bins));
    if (!ok) {
        air_absorption_free(air);
        return 1;
    }
    for (int n = 0; n < kAirFilterCount; ++n)
        for (int j = 0; j < bins; ++j) {
            const double f = static_cast<double>(j) / frame * sampleRate;
            const double dbPerKm = kDbPerKmSquare * f * f + kDbPerKmLinear * f + kDbPerKmConstant;
            // Row 60 at 1000 Hz: 1.398 + 1.709 + 0.753 = 3.86 dB per km, over 50 units 0.193 dB, a
            // gain of about 0.978. Rows 0 to 10 hold exactly 1.
            const double attenuation =
                n > kFreeDistance - 1 ? dbPerKm * std::max(0, n - kFreeDistance) / 1000.0 : 0.0;
            air->filters[n][j] = static_cast<float>(std::pow(10.0, -attenuation / 20.0));
        }
    *out = air;
    return 0;
}

void air_absorption_apply(const AirAbsorption* air, Spectrum* spectra, const float* distance,
                          const uint8_t* distanceMode, int channels) {
    const int bins = air->frame / 2 + 1;
    for (int i = 0; i < channels; ++i) {
        // The negated comparison also skips a NaN distance, which could not be turned into an
        // index.
        if (!distanceMode[i] || !(distance[i] > static_cast<float>(kFreeDistance))) continue;
        // Adding 0.5 and truncating rounds: 10.6 gives row 11, 10.3 the flat row 10. Clamping
        // before the cast keeps huge distances in range.
        const int n = static_cast<int>(std::min(distance[i] + 0.5f, kAirFilterCount - 1.0f));
        const float* filter = air->filters[n];
        for (int j = 0; j < bins; ++j) {
            spectra[i].re[j] *= filter[j];
            spectra[i].im[j] *= filter[j];
        }
    }
}

void air_absorption_free(AirAbsorption* air) {
    if (!air) return;
    for (int n = 0; air->filters && n < kAirFilterCount; ++n) aligned_free(air->filters[n]);
    delete[] air->filters;
    delete air;
}

}  // namespace vrprocessor

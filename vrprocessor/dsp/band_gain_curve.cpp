/*
 * One linear search over band centres does the work: the curve lookup calls the critical-band
 * lookup, which calls the general one, once per frequency.
 */
#include "vrprocessor/dsp/band_gain_curve.h"

#include "vrprocessor/tables/critical_bands.h"

namespace vrprocessor {

double band_interpolate(const float* centresHz, const float* values, int count,
                        double frequencyHz) {
    // The negated test also catches NaN, which would otherwise fail each comparison below and end
    // at the last value.
    if (!(frequencyHz > centresHz[0])) return values[0];
    for (int j = 1; j < count; ++j) {
        if (frequencyHz <= centresHz[j]) {
            const double lo = centresHz[j - 1];
            const double hi = centresHz[j];
            // 125 Hz between centres at 100 and 200 Hz gives t = 0.25.
            const double t = (frequencyHz - lo) / (hi - lo);
            return (1.0 - t) * values[j - 1] + t * values[j];
        }
    }
    return values[count - 1];
}

double critical_band_interpolate(const float* values, double frequencyHz) {
    return band_interpolate(kCriticalBandCentreHz, values, kCriticalBandCount, frequencyHz);
}

void band_gain_curve(const HrtfGrid* /*grid*/, int count, const float* frequencies, float* gains) {
    for (int i = 0; i < count; ++i)
        gains[i] = static_cast<float>(critical_band_interpolate(kBandGainCurve, frequencies[i]));
}

}  // namespace vrprocessor

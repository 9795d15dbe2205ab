#pragma once
// The output equaliser of the low-complexity renderers over the 24 critical bands
// (tables/critical_bands.h), and the interpolation over the band centres that the renderers and
// the reverberator share for per-band values.

namespace vrprocessor {

struct HrtfGrid;

// A per-band value at a frequency, from `count` band centres (Hz, ascending) and their values:
// values[0] at or below the first centre and for NaN, values[count - 1] at or above the last,
// otherwise linear between the centres c[j-1] < f <= c[j]. Any thread.
double band_interpolate(const float* centresHz, const float* values, int count, double frequencyHz);

// The same over the 24 critical bands: a per-band value (24 values, one per centre) at a frequency:
// values[0] at or below the first centre (50 Hz) and for NaN, values[23] at or above the last
// (13500 Hz), otherwise linear between the centres c[j-1] < f <= c[j]. Any thread.
double critical_band_interpolate(const float* values, double frequencyHz);

// gains[i] = the band gain curve at frequencies[i] (Hz, not truncated), i < count: 0.7186 at or
// below 50 Hz, 1.3407 at or above 13500 Hz. The grid argument is not read (null is fine).
void band_gain_curve(const HrtfGrid* grid, int count, const float* frequencies, float* gains);

}  // namespace vrprocessor

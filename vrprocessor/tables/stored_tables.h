#pragma once
// Loaders of the stored filter tables, and the microphone tuning classifier. The renderers copy
// the tables into their own arrays at Init. A plane pair is a Spectrum (dsp/stft.h): `re` is the
// first array, `im` the second.
//
// The loaders copy rows in order and never resample or normalise. Counts and row lengths above
// what is stored are limited to the stored sizes, so a loader never reads past its table; the
// arrays handed in must hold the requested sizes. Any thread; no allocation.
#include <string>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

// Virtual-loudspeaker responses, 4096-point transform (2049 bins per row): for r < count,
// pairs[r].re / .im receive `bins` values of row r. A count of 8 or less reads the 8-loudspeaker
// set, a larger one the 12-loudspeaker set.
void load_hrtf_spectra(Spectrum* pairs, int bins, int count);

// Direction grid: rows[r] receives `width` values of grid row r for r < count (36 x 6660 stored).
void load_direction_grid(float** rows, int count, int width);

// Measured directions and ear spectra (1024-point transform, 513 bins): writes the first `count`
// directions in radians to azimuths and elevations (count floats each), and copies `bins` values
// of the left and right ear spectra of each direction into left[r] and right[r].
void load_direction_band_tables(Spectrum* left, Spectrum* right, int bins, int count,
                                float* azimuths, float* elevations);

// Tuning names of the microphone-array renderers: exact, case-sensitive comparison.
enum TuningSet {
    kTuningTz0 = 0,
    kTuningTz1 = 1,
    kTuningTz1AnalysisMicEq = 2,
    kTuningOther = 3,
};
int classify_tuning_name(const std::string& name);

}  // namespace vrprocessor

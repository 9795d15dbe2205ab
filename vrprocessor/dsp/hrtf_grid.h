#pragma once
// Head-related direction grid of the low-complexity renderers: each ear's response to a direction
// as one magnitude per frequency bin and an interaural delay, read from a coarse grid of
// 90 azimuths (4 degrees) x 37 elevations (5 degrees) that is built once from the stored table
// (tables/lc_table_data.h) for the renderer's bin frequencies.
//
// The grid holds the left ear; the right ear is read at the mirrored azimuth. The delay turns
// into opposite phases on the two ears: left e^(i theta), right e^(-i theta), with
// theta = -pi tau f and tau the grid's delay (left minus right arrival) in seconds times 1.3.
//
// Directions are radians, azimuth positive to the left, elevation positive upwards. A NaN or
// infinite angle counts as 0; elevations beyond +-90 degrees are clamped. Created on the set-up
// thread, read-only afterwards (any thread).

namespace vrprocessor {

struct HrtfGrid {
    int bins;
    float* binFrequencies;  // bins, Hz
    float* magnitudes;      // 90 x 37 x bins: left-ear magnitude per grid point, then bin
    float* delays;          // 90 x 37: interaural delay per grid point, seconds x 1.3
    float azimuthStep;      // degrees, 4
    float elevationStep;    // degrees, 5
};

constexpr int kHrtfGridAzimuths = 90;
constexpr int kHrtfGridElevations = 37;

// Where a direction falls on the grid: the two azimuth and elevation indices around it and the
// weights of the upper ones. Always inside the grid.
struct HrtfGridPosition {
    int a0, a1;  // 0 .. 89; a1 is a0 + 1, or 0 after 89
    int e0, e1;  // 0 .. 36; e1 is e0 + 1, at most 36
    float fa;    // weight of a1, 0 .. 1
    float fe;    // weight of e1, 0 .. 1
};
HrtfGridPosition hrtf_grid_locate(float azimuthRad, float elevationRad);

// Builds the grid for `bins` bin frequencies (Hz; copied). A bin's magnitude comes from the
// stored planes at its frequency truncated to whole Hz: the first plane at or below 50 Hz, the
// last at or above 13500 Hz, linear between the two band centres around it otherwise.
// Returns 0, or 1 with *out null for bins < 1, null frequencies, or when memory runs out.
int hrtf_grid_create(HrtfGrid** out, int bins, const float* binFrequencies);

// The complex left and right responses of one bin for a direction. A bin outside the grid's
// range gives zeros.
void hrtf_grid_lookup(const HrtfGrid* grid, int bin, float azimuthRad, float elevationRad,
                      float* leftRe, float* leftIm, float* rightRe, float* rightIm);

// The responses of every bin (grid->bins values per array) for one direction: the same values
// as hrtf_grid_lookup bin by bin, at a fraction of the cost (the direction is located once and
// the phase turns from bin to bin).
void hrtf_grid_lookup_all(const HrtfGrid* grid, float azimuthRad, float elevationRad,
                          float* leftRe, float* leftIm, float* rightRe, float* rightIm);

// The same response as binaural cues: powers[0] = |L|^2, powers[1] = |R|^2, and the cross term
// L conj(R) = crossRe + i crossIm.
void hrtf_grid_cues(const HrtfGrid* grid, int bin, float azimuthRad, float elevationRad,
                    float* powers, float* crossRe, float* crossIm);

// Null is ignored.
void hrtf_grid_free(HrtfGrid* grid);

}  // namespace vrprocessor

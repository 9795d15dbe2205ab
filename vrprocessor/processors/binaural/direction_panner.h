#pragma once
// Direction panner of the binaural renderer: spreads the direct part of each input channel over
// the fixed direction set with frequency-dependent normalisation. The panning gains come from a
// grid of 180 azimuth steps (2 degrees, from 0 towards positive azimuths) x 37 elevation steps
// (5 degrees, from -90), g = azimuth step + 180 x elevation step; at most three directions (the
// corners of the triangle around the grid point) have a non-zero gain, with unit energy.
//
// Low bands are normalised by a power sum with exponent p rising from about 1 (coherent sum:
// the directions' filters add in phase at low frequencies) to about 2 (energy sum); the upper
// bands keep the table's energy-normalised gains.
//
// Made at Init, used on the processing thread; no allocation after create. Directions radians.
#include <cstdint>

#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

struct DirectionPanner {
    float** table;           // directions x gridPoints, loaded by the owner (load_direction_grid)
    float* exponent;         // normalisedBands: p
    float* inverseExponent;  // normalisedBands: q (about 1/p)
    int* bandEdges;          // bands: upper bin of each band, inclusive; band 0 starts at bin 0
    float* bandGains;        // directions x bands: scratch
    // Per input channel (the first kMemoChannels), the grid point of the last block, its
    // directions with a gain and those gains (looked up in 36 tables far apart in memory), and
    // its normalisation divisors (s + floor)^q per normalised band: sources rarely change grid
    // point between blocks, and the powers are the panner's costliest arithmetic.
    int* memoPoint;       // kMemoChannels, -1 until used
    double* memoDivisor;  // kMemoChannels x normalisedBands
    int* memoActive;      // kMemoChannels x 3: the directions with a gain
    float* memoGain;      // kMemoChannels x 3: their gains
    int* memoCount;       // kMemoChannels: how many directions have a gain
    float* binGains;      // frame / 2 + 1: scratch, one direction's gain per bin
    // directions: 1 where the last call wrote the direction's spectrum (it may hold signal), 0
    // where it left it all zero; `writing` is the scratch of the call under way.
    uint8_t* written;
    uint8_t* writing;
    const Spectrum* lastSpectra;  // the direction spectra of the last call; null before it
    int directions;
    int frame;
    int bands;
    int normalisedBands;
    int gridPoints;
};

// The renderer's band layout over the 513 bins of a 1024-point frame.
constexpr int kBinauralBands = 32;
// The renderers take at most 32 inputs.
constexpr int kMemoChannels = 32;
constexpr int kBinauralNormalisedBands = 15;
extern const int kBinauralBandEdges[kBinauralBands];

// Fills the band edges and exponents (the renderer's 32-band, 15-normalised-band layout; other
// band counts get the first bands of it, limited to the frame's bins). Returns 0, or 1 with
// *out null for counts out of range or when memory runs out.
int direction_panner_create(DirectionPanner** out, int directions, int frame, int bands,
                            int normalisedBands, int gridPoints);

// The grid point of a rotated direction (radians); 0 for a non-finite direction or a point
// outside the grid.
int direction_panner_grid_point(const DirectionPanner* p, float azimuth, float elevation);

// Zeroes all direction spectra, then adds the direct part of each of the `inputs` channels:
// directionSpectra[k] += spectra[i] x gain(k, band) with gain from the grid, directGain[i] and
// bandGain[band]. azimuth, elevation, directGain: inputs floats; bandGain: bands floats.
// Afterwards written[k] says which directions got any part; the others are all zero. Between
// two calls on the same directionSpectra the caller leaves them as they were: a direction that
// was all zero is not zeroed again.
void direction_panner_process(DirectionPanner* p, const Spectrum* spectra, int inputs,
                              Spectrum* directionSpectra, const float* azimuth,
                              const float* elevation, const float* directGain,
                              const float* bandGain);
void direction_panner_free(DirectionPanner* p);
// Call after the table changes once processing has begun: forgets the memorised directions and
// divisors.
void direction_panner_table_changed(DirectionPanner* p);

}  // namespace vrprocessor

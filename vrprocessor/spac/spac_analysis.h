#pragma once
// Direction analysis of the spatial-capture engine. For every block and every band of the
// 32-band layout it estimates the direction of the dominant sound and the share of the band's
// energy that arrives from it (the direct-to-total ratio), from the short-time spectra of an
// eight-microphone array in the engine's microphone order (spac_array_model.h: lower ring 0-3,
// upper ring 4-7). It also finds, per band, the delays that align the two other microphones of
// the band's triangle with the one nearest to the direction; the synthesis beamforms with them.
//
// Three estimators:
// - bands below lowBandCount (0-12, up to about 1.2 kHz): the active intensity of a first-order
//   set (the sum of all microphones and three pressure differences);
// - the bands above: an energy vector, the microphones' band energies weighted by the stored
//   per-axis weights (tables/spac_axis_weights.h);
// - the ratio: the length of the smoothed energy-weighted direction vector, limited by the
//   coherence between the triangle's microphones (bands 5-30), corrected for the coherence two
//   microphones 0.1 m apart show in a diffuse field (343 m/s).
// Results go into a SourceDirections record with one entry per band: azimuth and elevation
// (radians, array frame), value (ratio, 0.1 .. 0.98), energy, channelEnergy, delayA, delayB.
//
// One state per processor; runs on the processing thread; allocates nothing per block. The
// smoothing (0.9 per block, about ten blocks) carries across blocks for the state's life.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct SpacArrayModel;
struct SourceDirections;
struct Spectrum;

struct SpacAnalysisState {
    // bandCount each, zeroed: the temporal smoothing.
    std::vector<float> vectorX, vectorY, vectorZ;   // energy-weighted direction vector
    std::vector<float> vectorEnergy;                // band energy of the same averaging
    std::vector<float> coherenceRatio;              // coherence-based ratio
    std::vector<float> coherenceEnergy;             // band energy of that averaging
    std::vector<const float*> micRe, micIm;         // micCount: the block's spectra
    std::vector<std::vector<float>> micPower;       // micCount x binCount: |X|^2
    std::vector<std::vector<float>> micBandEnergy;  // micCount x bandCount
    std::vector<float> bandEnergy;                  // bandCount: summed over the microphones
    // binCount each: cross spectra of the band triangle (second and third microphone against the
    // first) and the products of their magnitudes.
    std::vector<float> crossRe1, crossIm1, crossMag1, crossRe2, crossIm2, crossMag2;
    // planeCount x micCount x bandCount, [plane][mic][band]: the energy-vector weights.
    std::vector<float> axisWeights;
    // lowBinCount each: the low-band intensity per bin along x, y, z (bin 0 stays 0).
    std::vector<float> intensityX, intensityY, intensityZ;
    int32_t micCount = 0;
    int32_t lowBandCount = 0;
    int32_t lowBinCount = 0;
    int32_t binCount = 0;
    int32_t bandCount = 0;
    int32_t planeCount = 0;
};

// Processors pass (8, 32, 513, 13, 28, tuning code, 4). Returns 0, or -1 with *out null when the
// counts do not fit the analysis: it needs exactly eight microphones in the engine's order, at
// most 32 bands (the stored weights), a low-band split inside the bands and bins, 4 planes.
int spac_analysis_create(SpacAnalysisState** out, int micCount, int bandCount, int binCount,
                         int lowBandCount, int lowBinCount, int tuning, int planeCount);
// Null is ignored.
void spac_analysis_free(SpacAnalysisState* state);

// Analyses one block. micSpectra: the eight microphone spectra of SpacBlockBuffers (binCount
// bins each). The model must have the same band count and its microphone triangulation built.
// Returns 0, or -1 (nothing written) for a null argument, a model of another shape or an output
// with fewer entries than bands.
int spac_analysis_process(SpacAnalysisState* state, SourceDirections* out,
                          const SpacArrayModel* model, const Spectrum* micSpectra);

// The decoding side's part: band energies (energy) and the delay search (delayA, delayB) on the
// directions already in `meta` (from received metadata); directions and ratios stay untouched.
// Same arguments and result as spac_analysis_process.
int spac_estimate_delays(SpacAnalysisState* state, SourceDirections* meta,
                         const SpacArrayModel* model, const Spectrum* micSpectra);

}  // namespace vrprocessor

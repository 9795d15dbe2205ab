#pragma once
// Synthesis of the spatial-capture engine: renders one block of a sound field from the
// microphone spectra (SpacBlockBuffers) and the per-band direction metadata of a SourceDirections
// record (direction, direct-to-total ratio `value`, band `energy`, delays delayA/delayB). Each
// band splits into
//   - a direct stream: a beam of the three microphones around the band's direction (their
//     triangle in the array model's triangulation, delay-compensated from band 5 on, except the
//     last band), weighted by sqrt(ratio) and panned onto the output directions with smoothed,
//     normalised gains;
//   - a diffuse stream: one microphone per diffuse channel (diffuseMic), weighted by
//     sqrt(1 - ratio) / sqrt(diffuseCount); bins whose power jumps well above their slow average
//     (transients) move from each diffuse channel into the direct output named by diffuseTarget.
// Output directions: on headphones the 36 stored directions of the binaural filters, whose
// gains come from the stored 180 x 37 direction-gain grid; on loudspeakers the layout, whose
// gains come from the loudspeaker panner over the model's output directions.
// The weights of the gain smoothing come from spac_gain_smoothing.h.
//
// Records are made in a processor's Init and freed in Deinit; every call runs on the processing
// thread and allocates nothing. Angles are radians unless a name ends in Deg.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct LoudspeakerPanner;
struct SourceDirections;
struct SpacArrayModel;
struct Spectrum;

// Cells of the stored direction-gain grid: 180 azimuth steps of 2 degrees x 37 elevation steps
// of 5 degrees, row 0 at -90 degrees.
constexpr int kSpacGridCells = 6660;

struct SpacSynthesisState {
    float balance = 1.0f;  // direct streams x balance, diffuse streams x (2 - balance)
    std::vector<const float*> micRe, micIm;  // micCount: the block's microphone spectra
    // directionCount rows of kSpacGridCells gains (only with the grid), filled by the owner with
    // load_direction_grid; rows point into gainGridData. Call spac_synthesis_grid_changed after
    // writing them once processing has begun.
    std::vector<float*> gainGrid;
    std::vector<float> gainGridData;
    // kSpacGridCells x directionCount: the same gains by cell, so that one look-up reads one
    // contiguous run; rebuilt from the rows by the first block after a change.
    std::vector<float> gainByCell;
    bool gainByCellReady = false;
    LoudspeakerPanner* panner = nullptr;  // owned, loudspeaker output only
    // bandCount x directionCount, zeroed: running panning gains per band and output direction.
    std::vector<std::vector<float>> smoothedGains;
    std::vector<float> gainScratch;   // directionCount: the current block's raw gains
    float diffuseScale = 0.0f;        // 1 / sqrt(diffuseCount)
    std::vector<float> directGain;    // bandCount: gain of the direct stream
    std::vector<float> diffuseGain;   // bandCount: gain of the diffuse stream
    std::vector<float> bandEq;        // bandCount: tuning equaliser, 1.0 without
    std::vector<float> bandGain;      // bandCount, 1.0: written by the gain control
    std::vector<float> normExponent;  // normBandCount: p of each low band's gain normalisation
    std::vector<float> normInverse;   // normBandCount: 1 / p
    // directionCount x bandCount: the gains applied in the current block.
    std::vector<std::vector<float>> normalisedGains;
    std::vector<float> directRe, directIm;  // binCount: the beamformed direct signal
    // directionCount x bandCount, by direction: the direct stream's gain towards each output
    // direction per band (written by spac_synthesis_process_bands only).
    std::vector<float> directionGains;
    std::vector<int32_t> diffuseMic;  // diffuseCount: microphone feeding each channel
    // diffuseCount: the spectrum each channel's transients move into this block, or null.
    std::vector<Spectrum*> transientDestinations;
    // diffuseCount x binCount, zeroed: transient detector per diffuse channel and bin.
    std::vector<std::vector<float>> transientPeak, transientSlow;
    float transientScale = 0.0f;  // 16 with the grid, 4 without
    float transientCap = 0.0f;    // 1.0 with the grid, 0.8 without
    bool useGrid = false;
    int32_t directionCount = 0;
    int32_t diffuseCount = 0;
    int32_t bandCount = 0;
    int32_t micCount = 0;
    int32_t binCount = 0;
    int32_t normBandCount = 0;
    bool horizontalOnly = false;  // every output loudspeaker within 1 degree of the horizon
    int32_t gridCells = 0;        // kSpacGridCells with the grid, else 0
};

// Processors pass: headphones (36, 8, 8, 32, 15, 513, true, true, tuning); loudspeakers
// (loudspeaker count, diffuse count, 8, 32, 15, 513, true, false, tuning). With useEq the direct
// and diffuse base gains are multiplied by the tuning's equaliser (tuning 0: "tz0", any other
// code: the cube arrays), which is also kept in bandEq. Returns 0, or -1 with *out null for
// counts outside the stored tables (bandCount 1..32, normBandCount 0..15 and at most bandCount,
// micCount 1..8), directionCount < 1, diffuseCount < 1, binCount < 2, or when memory runs out.
int spac_synthesis_create(SpacSynthesisState** out, int directionCount, int diffuseCount,
                          int micCount, int bandCount, int normBandCount, int binCount, bool useEq,
                          bool useGrid, int tuning);
// Frees the arrays and the record, not the panner. Null is ignored.
void spac_synthesis_free(SpacSynthesisState* state);

// The grid rows were rewritten: the next block reads them again.
void spac_synthesis_grid_changed(SpacSynthesisState* state);

// Builds the loudspeaker panner over the model's output directions (as many as the state has)
// and sets horizontalOnly when every one lies within 1 degree of the horizon. 0 when a panner
// was built, 1 when not (no panner results for the layout, or counts that do not match).
int spac_synthesis_create_panner(SpacSynthesisState* state, const SpacArrayModel* model);
// Frees the panner and clears it; nothing for a null state or panner.
void spac_synthesis_free_panner(SpacSynthesisState* state);

// The cell of the direction-gain grid for a rotated direction (radians): nearest 2-degree
// azimuth column and 5-degree elevation row. A direction outside the grid, or not finite, gives
// cell 0.
int spac_grid_cell(float azimuth, float elevation);

// Renders one block.
//   meta:             bandCount entries of azimuth, elevation, rotatedAzimuth,
//                     rotatedElevation, value (ratio, clamped to 0..1), delayA, delayB
//   model:            the array model: bands, delay tables, microphone triangulation (built)
//   micSpectra:       micCount spectra of binCount bins
//   newWeight, oldWeight: bandCount smoothing weights (spac_smoothing_update)
//   directionSpectra: directionCount spectra, written
//   diffuseSpectra:   diffuseCount spectra, written
//   diffuseTarget:    diffuseCount output indices that take each channel's transients; an index
//                     outside 0..directionCount-1 routes nothing (the channel keeps them)
// Returns 0, or -1 (nothing written) for a null argument, a model of another band or
// microphone count, a model without triangulation, or fewer metadata entries than bands.
int spac_synthesis_process(SpacSynthesisState* state, const SourceDirections* meta,
                           const SpacArrayModel* model, const Spectrum* micSpectra,
                           const float* newWeight, const float* oldWeight,
                           Spectrum* directionSpectra, Spectrum* diffuseSpectra,
                           const int32_t* diffuseTarget);

// The same block for a renderer that filters the direct stream per band instead of per output
// direction: the direction spectra are not written. Output direction d's spectrum would be, in
// each band b, directionGains[d * bandCount + b] times the beam left in directRe/directIm, plus
// the transients of every diffuse channel c whose diffuseTarget is d; those transients go to
// transientSpectra[c] instead (diffuseCount spectra, all zero for a channel whose target is
// outside the output directions). Same arguments and results otherwise.
int spac_synthesis_process_bands(SpacSynthesisState* state, const SourceDirections* meta,
                                 const SpacArrayModel* model, const Spectrum* micSpectra,
                                 const float* newWeight, const float* oldWeight,
                                 Spectrum* diffuseSpectra, Spectrum* transientSpectra,
                                 const int32_t* diffuseTarget);

}  // namespace vrprocessor

#pragma once
// Automatic gain control of the headphone renderers: keeps the binaural output at a steady
// loudness without clipping. Per 512-frame block it works in two halves:
//   - analysis, before the renderer forms its output (agc_analyze_spectrum or
//     agc_analyze_signal): measures the power of the inputs in 32 bands, runs the bass and
//     saturation stages and leaves one gain per band (slow x fast x bass and saturation
//     corrections x master gain x the renderer's output scale) for the renderer to apply;
//   - application, on the two output planes (agc_apply): the peak limiter (agc_limiter.h) in
//     256-frame steps, then the fast and slow loudness estimators advance with the block's
//     weighted power.
//
// Internal modes (the renderers map control modes 1, 2, 3 to 2, 1, 0 and anything else to 3):
//   0  tracking, band gains slow x fast x bass x saturation x outScale (no master gain)
//   1  as 0, times the master gain
//   2  frozen: band gains master x outScale, limiter only
//   3  frozen: band gains master x outScale; the renderers skip agc_apply
// Every agc_set_mode restarts the fast gain at 0.0078 (about -42 dB), so the output fades in.
//
// Sizes: N frame length (1024), H block length (512), R sample rate, I analysed inputs,
// B bands (32), C limiter channels (2). Single precision throughout; records made once,
// no allocation per block, one thread. Azimuths are radians.
#include "vrprocessor/dsp/agc_limiter.h"
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

class TraceManager;

constexpr int kAgcBands = 32;
// Internal mode 3: the renderers skip agc_apply.
constexpr int kAgcModeOff = 3;
// The internal mode for a gain-control mode as the control sets it: 1, 2, 3 become 2, 1, 0;
// anything else is off (3).
int agc_internal_mode(int controlMode);
constexpr int kAgcRanges = 3;             // saturation ranges K
constexpr int kAgcDirectionEntries = 18;  // direction table length L

// Parameter-set selectors of agc_create / agc_set_mode.
constexpr int kAgcSelectorMicrophoneArray = 0;  // sets A and B
constexpr int kAgcSelectorBinaural = 1;         // set C

struct AgcFastEstimator {
    int warmUp;  // W
    float maxGain, release, riseLimit, floor, slope, offset, upStep, minGain;
    int count;  // blocks seen since the mode was set; stops growing after the early phase
    float estimate, target, gain;
};

struct AgcSlowEstimator {
    int warmUp;  // W
    float release, riseLimit, floor, slope, offset, holdBand, minGain;
    int count;
    float estimate, target, gain;
};

struct AgcBassStage {
    int bands;  // nb: bands 0 .. nb-1
    float normalisation, threshold;
    float power, gain;
};

struct AgcSaturationStage {
    int start[kAgcRanges + 1];  // range k: bands start[k] .. start[k+1]-1
    float normalisation[kAgcRanges];
    float thresholdDb[kAgcRanges];
    float table[kAgcRanges][kAgcDirectionEntries];  // dB per 10 degrees of |azimuth|
    float power[kAgcRanges], gain[kAgcRanges], threshold[kAgcRanges];
};

struct AgcState {
    int N, H, R, I, B;
    int mode;           // internal mode 0..3
    float* bandWeight;  // B
    float** bandPower;  // I x B: per input and band
    float* bandGain;    // B: the gains handed to the renderer
    float framePower;   // weighted power of the block
    AgcFastEstimator fast;
    AgcSlowEstimator slow;
    AgcBassStage bass;
    AgcSaturationStage sat;
    AgcLimiter* limiter;  // C = 2
};

// Allocates a gain control for I inputs and a two-channel limiter, then sets internal mode 3
// with the selector's parameter set. bandEdges: B ints, the last bin of each band (inclusive),
// increasing, below N/2 + 1. 0, or 1 with *out null: C other than 2 (agc_apply limits exactly
// two planes), B other than 32, sizes out of range, a selector other than 0 and 1, bad band
// edges, or no memory.
int agc_create(AgcState** out, int N, int H, int R, int I, int C, int B, const int* bandEdges,
               int selector);
// Stores the mode, loads the parameter set (selector 0: set B in mode 0, else set A; selector 1:
// set C) and resets every estimate, stage and the limiter. 0, or 1 for a selector other than 0
// and 1, which leaves the state unchanged.
int agc_set_mode(AgcState* s, const int* bandEdges, int selector, int mode);

// Analysis from STFT spectra: spectra holds I spectra of N/2 + 1 bins. gainA, gainB: I per-input
// gains whose squares add up to the input's weight; azimuth: I rotated azimuths. Leaves the band
// gains, scaled by outScale, in s->bandGain.
void agc_analyze_spectrum(AgcState* s, const Spectrum* spectra, const int* bandEdges,
                          float masterGain, float outScale, const float* gainA, const float* gainB,
                          const float* azimuth);
// Analysis from band levels: bandLevels I x B, bandScale B (weight of each band), bandAzimuth B
// (one direction per band). Writes the band gains times outScale to outGains (B); s->bandGain
// stays unscaled.
void agc_analyze_signal(AgcState* s, const float* const* bandLevels, const float* bandScale,
                        const float* bandAzimuth, float* outGains, float masterGain,
                        float outScale);
// The limiter over frames / 256 whole steps of left and right (in place; a remainder is left
// untouched), then in modes 0 and 1 the fast and slow estimators.
void agc_apply(AgcState* s, float* left, float* right, int frames);
void agc_free(AgcState* s);

// Debug-trace hook: a ".agc" record (kind 'G') with the state's values, one per block, and a
// ".agc" record (kind 'E') with each input's band powers (".pwBand.wav", one channel per input).
void register_agc_traces(AgcState* s, TraceManager& traces);

}  // namespace vrprocessor

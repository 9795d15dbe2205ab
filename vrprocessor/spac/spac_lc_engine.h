#pragma once
// The low-complexity spatial-capture engine: binaural output from N transport (microphone)
// channels and per-band direction metadata at a fraction of the full engine's cost. It picks two
// of the channels as the ears' base signals (spac_lc_selector.h), splits them into 133 subbands
// per 128-sample slot (spac_lc_analysis.h), and mixes them per band with a 2 x 2 complex matrix
// (spac_lc_mixer.h) so that the ears' powers and cross term match a target made from the
// metadata and head-related cues, then synthesises both ears (spac_lc_renderer.h).
//
// The output lags the input: the first Lb + W / 2 blocks are silent (2 + 4 = 6 blocks of 512
// samples, 1 + 2 = 3 blocks of 1024). Made on the set-up thread, which allocates everything;
// one call per block on the processing thread.

namespace vrprocessor {

struct SourceDirections;
struct SpacLcAnalysis;
struct SpacLcChannelSelector;
struct SpacLcConfig;
struct SpacLcMixer;
struct SpacLcRenderer;

struct SpacLcEngine {
    SpacLcConfig* config;
    SpacLcChannelSelector* selector;
    SpacLcAnalysis* analysis;
    SpacLcMixer* mixer;
    SpacLcRenderer* renderer;
};

struct SpacLcEngineSetup {
    int transportChannels;          // N, at least 2
    int blockSize;                  // a multiple of 128 (512 or 1024 in the processors)
    float sampleRate;               // Hz
    const float* bandFrequency;     // 32, Hz
    const float* diffuseGain;       // 32
    const float* channelAzimuth;    // N, radians
    const float* channelElevation;  // N, radians
    bool twoOnly;                   // the ears come from channels 0 and 1 only
};

// 0, or 1 with *out null when a part cannot be made (see each part).
int spac_lc_engine_create(SpacLcEngine** out, const SpacLcEngineSetup& setup);
// One block: N planes of blockSize samples in (not changed), 32 band directions (azimuth,
// elevation, ratio in `value`), listener orientation in degrees; blockSize samples out per ear.
void spac_lc_engine_process(SpacLcEngine* e, const float* const* inputs,
                            const SourceDirections* bandDirections, double yawDeg, double pitchDeg,
                            double rollDeg, float* const outputs[2]);
void spac_lc_engine_free(SpacLcEngine* e);

}  // namespace vrprocessor

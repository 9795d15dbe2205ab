#pragma once
// Equaliser of the "tz1AnalysisMicEq" tuning: a fixed 10th-order IIR filter applied to every
// microphone signal before the analysis transform,
//   y[n] = sum over k = 0..10 of b[k] x[n - k] - sum over k = 1..10 of a[k] y[n - k],
// in direct form with one ring of past inputs and outputs per channel. b[0] is 0, so the
// response starts one sample late. State (the rings and their shared position) persists across
// blocks; single precision throughout. Runs on the processing thread; allocates nothing per block.
#include <cstdint>

namespace vrprocessor {

struct MicEqualizer {
    int32_t channelCount = 0;
    int32_t frameCount = 0;    // samples per block
    float** output = nullptr;  // channelCount rings of order + 1 past outputs, zeroed
    float** input = nullptr;   // channelCount rings of order + 1 past inputs, zeroed
    float* a = nullptr;        // order + 1 feedback coefficients (a[0] = 1, not used)
    float* b = nullptr;        // order + 1 feed-forward coefficients
    int32_t order = 0;         // 10
    int32_t position = 0;      // ring position shared by all channels
};

// Sets *out only on success (0); -1 for a channel count below 1, a frame count below 1 or when
// memory runs out, with everything made so far freed.
int mic_eq_create(MicEqualizer** out, int channelCount, int frameCount);
// Filters frameCount samples of every channel: in and out are channelCount planar buffers
// (they may be the same buffers).
void mic_eq_process(MicEqualizer* eq, const float* const* in, float* const* out);
// Tolerates null and partly built records.
void mic_eq_free(MicEqualizer* eq);

}  // namespace vrprocessor

#pragma once
// Peak limiter of the automatic gain control: the output stage of the headphone renderers, and
// on its own the only gain stage of the low-complexity SPAC synthesis. Works in 256-frame steps:
// the step's peak sets the gain it aims for (1 / peak above full scale), the gain drops at once
// and recovers by x 0.5906 per step; the first 64 samples of each step glide linearly from the
// previous step's gain, and every sample is then clipped to [-1, 1].
//
// Records made once, no allocation per block, one thread.
namespace vrprocessor {

class TraceManager;

// Frames per limiter step, and the samples over which each step glides to its gain.
constexpr int kLimiterStep = 256;
constexpr int kLimiterRamp = 64;

struct AgcLimiter {
    int channels;    // C
    float* peaks;    // C: largest scaled magnitude of each channel in the current block
    float gain;      // smoothed limiter gain g
    float target;    // gain reached at the end of the current step's glide
    float previous;  // gain at the start of the current step's glide
};

// Allocates a limiter of `channels` planes in its reset state. 0, or 1 with *out null for
// channels < 1 or when memory runs out.
int agc_limiter_create(AgcLimiter** out, int channels);
// Peaks 0; gain, target and previous 1.
void agc_limiter_reset(AgcLimiter* l);
// One step on `n` samples of each plane from `offset` on, in place, every sample scaled by
// `scale` before limiting. planes: l->channels pointers.
void agc_limiter_step(AgcLimiter* l, float* const* planes, float scale, int n, int offset);
void agc_limiter_free(AgcLimiter* l);

// The standalone limiter: `rate` is not used.
int agc_create_simple(AgcLimiter** out, int rate, int channels);
// Zeroes the peaks, then limits frames / 256 whole steps of the planes (channels pointers of
// `frames` floats) scaled by `gain`; a remainder is left untouched.
void agc_apply_simple(AgcLimiter* l, float** planes, float gain, int frames);
void agc_free_simple(AgcLimiter* l);
// Debug-trace hook of a standalone limiter: a ".agc" record (kind 'G') with ".maxAmp.wav" and
// ".out.gain.wav".
void register_agc_limiter_traces(AgcLimiter* l, TraceManager& traces);

}  // namespace vrprocessor

#pragma once
// FFT plan layer: every filterbank and convolver of the library transforms through it.
// Lengths are powers of two. Spectra are split: re[0..N/2] and im[0..N/2], N/2 + 1 bins each.
// Forward: X[k] = sum x[n] e^(-2 pi i kn/N). Inverse: no 1/N factor (an inverse after a forward
// returns N times the signal); every user scales itself.
//
// Plan creation and release may run on any thread (the FFT library's planner is serialised);
// one plan is used by one thread at a time. fft_forward/fft_inverse allocate nothing.

namespace vrprocessor {

struct FftPlan;

// Makes a plan for `size` points (a power of two, at least 2). `real` selects the real-input
// transform (every renderer uses it); otherwise a complex transform of the zero-extended input.
// Returns 0 and the plan in *out, or 1 with *out null for any other size or when memory runs out.
int fft_plan_create(FftPlan** out, int size, bool real);
// in: N samples; re, im: N/2 + 1 floats each.
void fft_forward(FftPlan* plan, const float* in, float* re, float* im);
// re, im: N/2 + 1 floats each (the imaginary parts of bins 0 and N/2 are ignored);
// out: N samples, unscaled.
void fft_inverse(FftPlan* plan, const float* re, const float* im, float* out);
// Two real signals in one complex transform, which runs on wider vectors than a real one: `pair`
// holds a[n] + i b[n] as N interleaved pairs (2 N floats), and the N/2 + 1 bins of each
// signal's spectrum come out split, the same values as fft_forward of each (to float rounding).
// The plan must be complex (`real` false).
void fft_forward_real_pair(FftPlan* plan, const float* pair, float* reA, float* imA, float* reB,
                           float* imB);
// The inverse the same way: two real signals' spectra (N/2 + 1 bins each, split; imaginary parts
// of bins 0 and N/2 ignored) through one complex transform into outA and outB (N samples each,
// unscaled), the same values as fft_inverse of each (to float rounding). Complex plan.
void fft_inverse_real_pair(FftPlan* plan, const float* reA, const float* imA, const float* reB,
                           const float* imB, float* outA, float* outB);
// The same for a transform run only a few times (set-up work such as splitting a filter): the
// plan is never measured, whatever fft_plan_create does.
int fft_plan_create_unmeasured(FftPlan** out, int size, bool real);
// Null is ignored.
void fft_plan_free(FftPlan* plan);
// The plan's length N.
int fft_plan_size(const FftPlan* plan);

}  // namespace vrprocessor

/*
 * Turns one block per direction into a left and a right block by summing products of spectra.
 * Creation allocates every buffer; binaural_direct_process then transforms each direction that is
 * not silent and adds its product with both ear responses to two running sums. finish_ear inverts
 * each sum once, so there are two inverse transforms per call however many directions are active.
 * The tails carry the overlap between calls, so blocks must arrive in order on one object.
 */
#include "vrprocessor/dsp/direct_binaural_filter.h"

#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/complex_multiply.h"
#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {
namespace {

// Inverse transform of one ear's sum, then overlap-add: the tail keeps unscaled values and the
// 1/N of the unnormalised inverse is applied on output.
void finish_ear(DirectBinauralFilter* f, const Spectrum& sum, float* tail, float* out) {
    const int h = f->block;
    const float scale = 1.0f / static_cast<float>(fft_plan_size(f->plan));
    fft_inverse(f->plan, sum.re, sum.im, f->outputFrame);
    for (int i = 0; i < h; ++i) {
        // The previous block's tail is used up here before the next line replaces it; swapping the
        // two lines would add this block's own tail instead.
        out[i] = (tail[i] + f->outputFrame[i]) * scale;
        tail[i] = f->outputFrame[h + i];
    }
}

}  // namespace

int binaural_direct_create(DirectBinauralFilter** out, int directions, int fftSize, int block) {
    *out = nullptr;
    if (directions < 1 || block < 1 || block > fftSize) return 1;
    auto* f = new (std::nothrow) DirectBinauralFilter{};
    if (!f) return 1;
    f->directions = directions;
    f->block = block;
    const int bins = fftSize / 2 + 1;
    // A failure only clears ok, and the single check further down releases whatever was obtained.
    // The plan also vets fftSize: anything but a power of two from 2 to 2^20 fails here.
    bool ok = fft_plan_create(&f->plan, fftSize, true) == 0;
    // Value-initialised, so that after a failure partway binaural_direct_free walks zeroed entries
    // and not garbage.
    f->left = new (std::nothrow) Spectrum[directions]();
    f->right = new (std::nothrow) Spectrum[directions]();
    ok = ok && f->left && f->right;
    for (int d = 0; ok && d < directions; ++d)
        ok = alloc_spectrum(f->left[d], bins) && alloc_spectrum(f->right[d], bins);
    ok = ok && alloc_spectrum(f->leftSum, bins) && alloc_spectrum(f->rightSum, bins) &&
         alloc_spectrum(f->input, bins);
    f->leftTail = aligned_floats(block);
    f->rightTail = aligned_floats(block);
    f->inputFrame = aligned_floats(fftSize);
    f->outputFrame = aligned_floats(fftSize);
    ok = ok && f->leftTail && f->rightTail && f->inputFrame && f->outputFrame;
    if (!ok) {
        binaural_direct_free(f);
        return 1;
    }
    *out = f;
    return 0;
}

void binaural_direct_process(DirectBinauralFilter* f, const float* const* directionPlanes,
                             float* left, float* right) {
    const int h = f->block;
    const int bins = fft_plan_size(f->plan) / 2 + 1;
    std::memset(f->leftSum.re, 0, sizeof(float) * bins);
    std::memset(f->leftSum.im, 0, sizeof(float) * bins);
    std::memset(f->rightSum.re, 0, sizeof(float) * bins);
    std::memset(f->rightSum.im, 0, sizeof(float) * bins);
    for (int d = 0; d < f->directions; ++d) {
        // Most directions are silent in a typical scene; their transforms would add zeros.
        if (vector_is_zero(directionPlanes[d], h)) continue;
        // Nothing writes samples H to N - 1 and the real forward transform leaves its input
        // intact, so the zero padding need not be restored for each direction.
        std::memcpy(f->inputFrame, directionPlanes[d], sizeof(float) * h);
        fft_forward(f->plan, f->inputFrame, f->input.re, f->input.im);
        complex_multiply_accumulate_split(f->input.re, f->input.im, f->left[d].re, f->left[d].im,
                                          f->leftSum.re, f->leftSum.im, bins);
        complex_multiply_accumulate_split(f->input.re, f->input.im, f->right[d].re, f->right[d].im,
                                          f->rightSum.re, f->rightSum.im, bins);
    }
    // Both ears are finished even when every direction was skipped, because the previous block's
    // tail still has to be played.
    finish_ear(f, f->leftSum, f->leftTail, left);
    finish_ear(f, f->rightSum, f->rightTail, right);
}

void binaural_direct_free(DirectBinauralFilter* f) {
    if (!f) return;
    fft_plan_free(f->plan);
    for (int d = 0; f->left && d < f->directions; ++d) free_spectrum(f->left[d]);
    for (int d = 0; f->right && d < f->directions; ++d) free_spectrum(f->right[d]);
    delete[] f->left;
    delete[] f->right;
    free_spectrum(f->leftSum);
    free_spectrum(f->rightSum);
    free_spectrum(f->input);
    aligned_free(f->leftTail);
    aligned_free(f->rightTail);
    aligned_free(f->inputFrame);
    aligned_free(f->outputFrame);
    delete f;
}

}  // namespace vrprocessor

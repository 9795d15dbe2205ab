#include "vrprocessor/dsp/fft_plan.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"

namespace vrprocessor {
namespace {

// FFTW's planner keeps global state. Both audio libraries carry this layer and share one FFTW,
// so FFTW's own planner lock is switched on once (it covers both copies), and our mutex
// serialises the planning calls of this copy as well.
std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

void make_planner_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

// Estimated plans: measuring the 1024-point real transforms of the renderers costs about 0.35 s
// of set-up in every process that opens one, and the measured plans ran them no faster (within
// 5 %, x86-64 with AVX-512, FFTW 3.3): whole renders took that much longer with them.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

// Largest length planned: longer transforms are far beyond any filter of the library, and the
// limit keeps the buffer arithmetic in range.
constexpr int kMaxFftSize = 1 << 20;

}  // namespace

struct FftPlan {
    int size = 0;
    int log2Size = 0;
    bool real = true;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    // 2 * size floats each (size complex values), 32-byte aligned.
    float* inBuffer = nullptr;
    float* outBuffer = nullptr;
};

void fft_plan_free(FftPlan* plan) {
    if (!plan) return;
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        if (plan->forward) fftwf_destroy_plan(plan->forward);
        if (plan->inverse) fftwf_destroy_plan(plan->inverse);
    }
    aligned_free(plan->inBuffer);
    aligned_free(plan->outBuffer);
    delete plan;
}

namespace {

int create_plan(FftPlan** out, int size, bool real, unsigned flags) {
    *out = nullptr;
    if (size < 2 || size > kMaxFftSize || (size & (size - 1)) != 0) return 1;
    auto* plan = new (std::nothrow) FftPlan;
    if (!plan) return 1;
    plan->size = size;
    plan->real = real;
    while ((1 << (plan->log2Size + 1)) <= size) ++plan->log2Size;
    plan->inBuffer = aligned_floats(2L * size);
    plan->outBuffer = aligned_floats(2L * size);
    if (!plan->inBuffer || !plan->outBuffer) {
        fft_plan_free(plan);
        return 1;
    }

    make_planner_thread_safe();
    {
        std::lock_guard<std::mutex> lock(planner_mutex());
        auto* cin = reinterpret_cast<fftwf_complex*>(plan->inBuffer);
        auto* cout = reinterpret_cast<fftwf_complex*>(plan->outBuffer);
        if (real) {
            plan->forward = fftwf_plan_dft_r2c_1d(size, plan->inBuffer, cout, flags);
            plan->inverse = fftwf_plan_dft_c2r_1d(size, cin, plan->outBuffer, flags);
        } else {
            plan->forward = fftwf_plan_dft_1d(size, cin, cout, FFTW_FORWARD, flags);
            plan->inverse = fftwf_plan_dft_1d(size, cin, cout, FFTW_BACKWARD, flags);
        }
    }
    if (!plan->forward || !plan->inverse) {
        fft_plan_free(plan);
        return 1;
    }
    // Measuring scribbles over the buffers; leave them clean.
    std::memset(plan->inBuffer, 0, sizeof(float) * 2 * size);
    std::memset(plan->outBuffer, 0, sizeof(float) * 2 * size);
    *out = plan;
    return 0;
}

}  // namespace

int fft_plan_create(FftPlan** out, int size, bool real) {
    return create_plan(out, size, real, kPlanFlags);
}

int fft_plan_create_unmeasured(FftPlan** out, int size, bool real) {
    return create_plan(out, size, real, FFTW_ESTIMATE);
}

int fft_plan_size(const FftPlan* plan) {
    return plan ? plan->size : 0;
}

namespace {

// Plans were made on 32-byte aligned buffers; FFTW runs them on other arrays only when those share
// the buffers' SIMD alignment.
bool simd_aligned(const float* p) {
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}

}  // namespace

namespace {

// Interleaved pairs z (2 n floats) into a and b (n floats each): the spectra of the transforms
// into split ones, and two real signals out of one complex transform.
VEK_VECTOR_CLONES void split_pair(const float* __restrict z, int n, float* __restrict a,
                                  float* __restrict b) {
    for (int i = 0; i < n; ++i) {
        a[i] = z[2 * i];
        b[i] = z[2 * i + 1];
    }
}

// The other way: a and b (n floats each) into interleaved pairs z.
VEK_VECTOR_CLONES void merge_pair(const float* __restrict a, const float* __restrict b, int n,
                                  float* __restrict z) {
    for (int i = 0; i < n; ++i) {
        z[2 * i] = a[i];
        z[2 * i + 1] = b[i];
    }
}

}  // namespace

void fft_forward(FftPlan* plan, const float* in, float* re, float* im) {
    const int n = plan->size;
    const int bins = n / 2 + 1;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(plan->outBuffer);
    if (plan->real && simd_aligned(in)) {
        // Straight from the caller's samples: a real forward transform leaves its input intact.
        fftwf_execute_dft_r2c(plan->forward, const_cast<float*>(in), spectrum);
    } else if (plan->real) {
        std::memcpy(plan->inBuffer, in, sizeof(float) * n);
        fftwf_execute(plan->forward);
    } else {
        for (int i = 0; i < n; ++i) {
            plan->inBuffer[2 * i] = in[i];
            plan->inBuffer[2 * i + 1] = 0.0f;
        }
        fftwf_execute(plan->forward);
    }
    split_pair(plan->outBuffer, bins, re, im);
}

namespace {

// The spectra of a and b from Z, the transform of a + i b: A[k] = (Z[k] + conj Z[N - k]) / 2
// and B[k] = (Z[k] - conj Z[N - k]) / 2i, with Z[N] = Z[0]. z is interleaved; zr and zi (N
// floats each) take its parts first, so that the loop over k reads plain arrays, one of them
// backwards, and vectorises.
VEK_VECTOR_CLONES void separate_pair(const float* __restrict z, int n, float* __restrict zr,
                                     float* __restrict zi, float* __restrict reA,
                                     float* __restrict imA, float* __restrict reB,
                                     float* __restrict imB) {
    for (int k = 0; k < n; ++k) {
        zr[k] = z[2 * k];
        zi[k] = z[2 * k + 1];
    }
    reA[0] = zr[0];
    imA[0] = 0.0f;
    reB[0] = zi[0];
    imB[0] = 0.0f;
    for (int k = 1; k <= n / 2; ++k) {
        reA[k] = 0.5f * (zr[k] + zr[n - k]);
        imA[k] = 0.5f * (zi[k] - zi[n - k]);
        reB[k] = 0.5f * (zi[k] + zi[n - k]);
        imB[k] = 0.5f * (zr[n - k] - zr[k]);
    }
}

// Z = A + i B over all N bins, interleaved, from the two half spectra: the upper bins are
// conj A[N - k] + i conj B[N - k]; DC and Nyquist count as real.
VEK_VECTOR_CLONES void combine_pair(const float* __restrict reA, const float* __restrict imA,
                                    const float* __restrict reB, const float* __restrict imB, int n,
                                    float* __restrict z) {
    const int half = n / 2;
    z[0] = reA[0];
    z[1] = reB[0];
    for (int k = 1; k < half; ++k) {
        z[2 * k] = reA[k] - imB[k];
        z[2 * k + 1] = imA[k] + reB[k];
    }
    z[2 * half] = reA[half];
    z[2 * half + 1] = reB[half];
    for (int k = half + 1; k < n; ++k) {
        const int m = n - k;
        z[2 * k] = reA[m] + imB[m];
        z[2 * k + 1] = reB[m] - imA[m];
    }
}

}  // namespace

void fft_forward_real_pair(FftPlan* plan, const float* pair, float* reA, float* imA, float* reB,
                           float* imB) {
    const int n = plan->size;
    auto* spectrum = reinterpret_cast<fftwf_complex*>(plan->outBuffer);
    if (simd_aligned(pair)) {
        // A complex transform out of place leaves its input intact.
        fftwf_execute_dft(plan->forward, reinterpret_cast<fftwf_complex*>(const_cast<float*>(pair)),
                          spectrum);
    } else {
        std::memcpy(plan->inBuffer, pair, sizeof(float) * 2 * n);
        fftwf_execute(plan->forward);
    }
    // The input buffer is free again: it holds the parts of Z.
    separate_pair(plan->outBuffer, n, plan->inBuffer, plan->inBuffer + n, reA, imA, reB, imB);
}

void fft_inverse_real_pair(FftPlan* plan, const float* reA, const float* imA, const float* reB,
                           const float* imB, float* outA, float* outB) {
    const int n = plan->size;
    combine_pair(reA, imA, reB, imB, n, plan->inBuffer);
    fftwf_execute(plan->inverse);
    split_pair(plan->outBuffer, n, outA, outB);
}

void fft_inverse(FftPlan* plan, const float* re, const float* im, float* out) {
    const int n = plan->size;
    const int bins = n / 2 + 1;
    float* spectrum = plan->inBuffer;
    merge_pair(re, im, bins, spectrum);
    if (plan->real && simd_aligned(out)) {
        fftwf_execute_dft_c2r(plan->inverse, reinterpret_cast<fftwf_complex*>(spectrum), out);
        return;
    }
    if (plan->real) {
        fftwf_execute(plan->inverse);
        std::memcpy(out, plan->outBuffer, sizeof(float) * n);
        return;
    }
    for (int k = bins; k < n; ++k) {
        spectrum[2 * k] = re[n - k];
        spectrum[2 * k + 1] = -im[n - k];
    }
    fftwf_execute(plan->inverse);
    for (int i = 0; i < n; ++i) out[i] = plan->outBuffer[2 * i];
}

}  // namespace vrprocessor

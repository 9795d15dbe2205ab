#include "vrprocessor/dsp/mixfft.h"

#include <cmath>
#include <complex>
#include <new>
#include <vector>

namespace vrprocessor {
namespace {

using Complex = std::complex<double>;

// Largest prime factor the general kernel is sized for.
constexpr int kMaxPrimeFactor = 37;

// Factorises as the transform expects: radices 10, 8, 5, 4, 3, 2 greedily, a trailing 2 after an
// 8 turned into 4·4 (a radix-4 pass is cheaper than 8 then 2), then plain trial division of what
// remains; the list is reversed so that the last factor found is transformed first.
std::vector<int> factorise(int length) {
    std::vector<int> factors;
    int rest = length;
    for (int radix : {10, 8, 5, 4, 3, 2}) {
        while (rest % radix == 0) {
            factors.push_back(radix);
            rest /= radix;
        }
        if (rest == 1) break;
    }
    if (!factors.empty() && factors.back() == 2) {
        for (int i = static_cast<int>(factors.size()) - 2; i >= 0; --i)
            if (factors[i] == 8) {
                factors[i] = 4;
                factors.back() = 4;
                break;
            }
    }
    if (rest > 1) {
        for (int k = 2; k < std::sqrt(static_cast<double>(rest)) + 1; ++k)
            while (rest % k == 0) {
                factors.push_back(k);
                rest /= k;
            }
        if (rest > 1) factors.push_back(rest);
    }
    return {factors.rbegin(), factors.rend()};
}

}  // namespace

struct MixFftPlan {
    int length = 0;
    int sign = 0;
    std::vector<int> factors;
    std::vector<Complex> twiddle;  // e^(-2 pi i j / length), j < length
    std::vector<Complex> input;
    std::vector<Complex> output;

    // Decimation in time: the sub-transforms of the p interleaved subsequences land in
    // consecutive segments of `out`, then one radix-p pass per output index k combines them in
    // place (the p inputs and p outputs of a butterfly occupy the same slots).
    void transform(const Complex* in, int stride, int n, std::size_t level, Complex* out) {
        if (n == 1) {
            out[0] = in[0];
            return;
        }
        const int p = factors[level];
        const int m = n / p;
        for (int q = 0; q < p; ++q)
            transform(in + q * stride, stride * p, m, level + 1, out + q * m);

        const int step = length / n;  // W_n^j = W_length^(j * step)
        const int pStep = length / p;
        Complex tmp[kMaxPrimeFactor > 10 ? kMaxPrimeFactor : 10];
        for (int k = 0; k < m; ++k) {
            for (int q = 0; q < p; ++q)
                tmp[q] = out[q * m + k] * twiddle[static_cast<std::size_t>(q * k * step % length)];
            for (int r = 0; r < p; ++r) {
                Complex sum = tmp[0];
                for (int q = 1; q < p; ++q) sum += tmp[q] * twiddle[(q * r % p) * pStep];
                out[r * m + k] = sum;
            }
        }
    }
};

MixFftPlan* mixfft_plan_create(int length, int sign) {
    if (length <= 0) return nullptr;
    std::vector<int> factors = factorise(length);
    for (int f : factors)
        if (f > kMaxPrimeFactor) return nullptr;
    auto* plan = new (std::nothrow) MixFftPlan;
    if (!plan) return nullptr;
    plan->length = length;
    plan->sign = sign;
    plan->factors = std::move(factors);
    plan->twiddle.resize(length);
    for (int j = 0; j < length; ++j) {
        const double angle = -2.0 * M_PI * j / length;
        plan->twiddle[j] = Complex(std::cos(angle), std::sin(angle));
    }
    plan->input.resize(length);
    plan->output.resize(length);
    return plan;
}

int mixfft_forward_real(MixFftPlan* plan, const float* in, float* re, float* im) {
    if (!plan) return 1;
    for (int i = 0; i < plan->length; ++i) plan->input[i] = Complex(in[i], 0.0);
    plan->transform(plan->input.data(), 1, plan->length, 0, plan->output.data());
    for (int k = 0; k < plan->length; ++k) {
        re[k] = static_cast<float>(plan->output[k].real());
        im[k] = static_cast<float>(plan->output[k].imag());
    }
    return 0;
}

void mixfft_plan_free(MixFftPlan* plan) {
    delete plan;
}

int mixfft_factors(const MixFftPlan* plan, int* factors, int maxFactors) {
    if (!plan) return 0;
    const int n = static_cast<int>(plan->factors.size());
    for (int i = 0; i < n && i < maxFactors; ++i) factors[i] = plan->factors[i];
    return n;
}

}  // namespace vrprocessor

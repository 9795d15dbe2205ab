/*
 * Reorders the input by bit reversal, then combines it in place in passes of doubling length; the
 * inverse differs only in conjugating the twiddles. The constructor fills both tables, which every
 * later transform only reads. The real-signal functions run a full complex transform and drop or
 * rebuild the redundant upper bins.
 */
#include "vrprocessor/tablegen/double_fft.h"

#include <cmath>
#include <utility>

namespace vrprocessor::tablegen {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

DoubleFft::DoubleFft(int n) : n_(n), twiddle_(n / 2), reversed_(n) {
    for (int k = 0; k < n / 2; ++k) twiddle_[k] = std::polar(1.0, -2.0 * kPi * k / n);
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
        int r = 0;
        // With n = 8, bits is 3 and i = 3 (011) becomes 6 (110).
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        reversed_[i] = r;
    }
}

void DoubleFft::run(std::complex<double>* x, bool inverse) const {
    // Swapping only when i is the smaller index keeps the second visit from undoing the first.
    for (int i = 0; i < n_; ++i)
        if (i < reversed_[i]) std::swap(x[i], x[reversed_[i]]);
    for (int len = 2; len <= n_; len <<= 1) {
        const int half = len / 2;
        // For n = 8 and len = 4, every second twiddle is used.
        const int stride = n_ / len;
        for (int start = 0; start < n_; start += len) {
            for (int k = 0; k < half; ++k) {
                const std::complex<double> w =
                    inverse ? std::conj(twiddle_[k * stride]) : twiddle_[k * stride];
                const std::complex<double> t = w * x[start + k + half];
                // Written first, because it needs the old x[start + k].
                x[start + k + half] = x[start + k] - t;
                x[start + k] += t;
            }
        }
    }
}

std::vector<std::complex<double>> DoubleFft::forward_real(const std::vector<double>& signal) const {
    std::vector<std::complex<double>> x(n_);
    // Samples past n_ are ignored.
    for (int i = 0; i < n_ && i < static_cast<int>(signal.size()); ++i) x[i] = signal[i];
    forward(x.data());
    x.resize(n_ / 2 + 1);
    return x;
}

std::vector<double> DoubleFft::inverse_real(const std::vector<std::complex<double>>& bins) const {
    std::vector<std::complex<double>> x(n_);
    const int half = n_ / 2;
    x[0] = bins[0].real();
    x[half] = bins[half].real();
    for (int k = 1; k < half; ++k) {
        x[k] = bins[k];
        // Conjugate symmetry makes the output real up to rounding; with n = 8, bin 3 also fills 5.
        x[n_ - k] = std::conj(bins[k]);
    }
    inverse(x.data());
    std::vector<double> out(n_);
    for (int i = 0; i < n_; ++i) out[i] = x[i].real();
    return out;
}

}  // namespace vrprocessor::tablegen

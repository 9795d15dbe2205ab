#pragma once
// Double-precision DFT used as the independent reference of the FFT tests.
#include <cmath>
#include <complex>
#include <vector>

namespace vrprocessor::testing {

inline std::vector<std::complex<double>> reference_dft(const std::vector<double>& x, int sign) {
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<double>> out(n);
    for (int k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (int t = 0; t < n; ++t) {
            // Reduce k·t modulo n before scaling so the angle stays accurate for long transforms.
            const double angle = sign * 2.0 * M_PI * static_cast<double>((1LL * k * t) % n) / n;
            sum += x[t] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

}  // namespace vrprocessor::testing

#pragma once
// Double-precision FFT of the table generators: radix 2, iterative, with twiddles computed once
// from exact angles, so that every run on a host gives the same bits. Not for real-time use.
#include <complex>
#include <vector>

namespace vrprocessor::tablegen {

class DoubleFft {
public:
    // n: a power of two, at least 2.
    explicit DoubleFft(int n);
    int size() const { return n_; }
    // In place, n values. Forward: X[k] = sum x[t] e^(-2 pi i k t / n); inverse: the same with
    // +i and no 1/n factor.
    void forward(std::complex<double>* x) const { run(x, false); }
    void inverse(std::complex<double>* x) const { run(x, true); }
    // Real signal (n samples, shorter input is zero-extended) to n/2 + 1 bins.
    std::vector<std::complex<double>> forward_real(const std::vector<double>& signal) const;
    // n/2 + 1 bins of a real signal's spectrum to n samples, no 1/n factor; the imaginary parts of
    // the first and last bins are ignored.
    std::vector<double> inverse_real(const std::vector<std::complex<double>>& bins) const;

private:
    void run(std::complex<double>* x, bool inverse) const;
    int n_;
    std::vector<std::complex<double>> twiddle_;  // e^(-2 pi i k / n), k < n/2
    std::vector<int> reversed_;                  // bit-reversal permutation
};

}  // namespace vrprocessor::tablegen

// Prototype design of the low-complexity block filterbank.
//
// The filterbank (vrprocessor/dsp/lc_filterbank.h) runs a 2B-point transform every B samples over
// a window of L = 10 B samples, with windows taken from a 10240-sample prototype p decimated by
// c = 1024 / B and scaled by h = sqrt(1 / (2B)) 2 / sqrt(X). Unmodified, analysis followed by
// synthesis returns, for output sample j of a block,
//
//   (4 / X) sum_rho x[t - 9B + j + shift_rho] sum_k s[kB + j] a[kB + j + shift_rho],
//
// with a and s the unscaled analysis and synthesis windows and shift_rho = delta + 2 B rho
// (delta = 0, or B for variant 1, whose synthesis swaps the halves of each frame). The
// prototype reconstructs perfectly when, for every j, the window sum is X / 4 for one rho (the
// delay) and 0 for every other: variant 0 (a = s = p reversed) at rho = 0, a delay of 9 B;
// variant 1 (a = p reversed, s = p) at rho = 2, a delay of 4 B. Near-perfect prototypes of this
// kind are root-Nyquist pulses for 2B channels cut to 10 B samples; a windowed sinc meets the
// conditions only to about 15 dB.
//
// Each prototype is a sum of sines sin(pi m t / 10240), which vanish at both ends (variant 0 uses
// odd m only and is symmetric about sample 5120). Levenberg-Marquardt fits the coefficients, from
// a windowed root-raised-cosine start, to:
// - the reconstruction conditions above, at X = 5.487604 (variant 0) and X = 4.54456 (variant 1);
//   variant 0's conditions at B = 1024 hold for every decimation; variant 1 samples its analysis
//   and synthesis windows c - 1 prototype samples apart, so its conditions are imposed at every
//   block size (it reconstructs to about 65 dB from B = 64 up, 50 dB at B = 32);
// - a small response beyond one channel spacing (stopband);
// - a peak of 1 at sample 5120 (variant 0) or 2784 (variant 1), with no sample above it.
// The result is checked (worst reconstruction error per block size, peak position) and scaled
// so the peak is exactly 1.
#include "vrprocessor/tablegen/lc_prototype_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "vrprocessor/tablegen/least_squares.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor::tablegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLength = stored::kLcPrototypeLength;
constexpr int kFullBlock = 1024;  // the block size at which the prototype is undecimated
constexpr int kPartitions = 10;

struct DesignSpec {
    int variant;
    double x;                      // the filterbank's X
    int peak;                      // sample of the maximum 1.0
    int basisTerms;                // sine terms
    bool symmetric;                // odd terms only
    int delayRho;                  // rho of the delay
    double startBeta;              // roll-off of the root-raised-cosine start
    double startHalfWidth;         // half-width (samples) of the raised-cosine window on the start
    std::vector<int> decimations;  // c values whose conditions are imposed
    // Reconstruction bounds the result must meet at every block size: worst gain deviation (dB)
    // and worst leak of another delay, relative to the wanted one (dB).
    double maxGainErrorDb;
    double maxLeakDb;
};

// Channel spacing of the undecimated filterbank, cycles per sample.
constexpr double kChannelSpacing = 1.0 / (2.0 * kFullBlock);
// Stopband samples: from one channel spacing on, in steps of a fifth, up to 41 spacings.
constexpr int kStopbandSamples = 201;
constexpr double kStopbandStep = 0.2;
constexpr double kStopbandWeight = 3e-2;
// Weights of the peak conditions and of the bound p <= 1 (enforced away from the peak).
constexpr double kPeakWeight = 100.0;
constexpr double kSlopeScale = 0.1;
constexpr double kCeilingWeight = 100.0;
constexpr int kCeilingStride = 8;
constexpr int kCeilingGuard = 64;
constexpr double kCeilingMargin = 1e-4;
// Conditions per block size: at most this many phases j, evenly spread.
constexpr int kMaxPhases = 256;

class PrototypeDesign {
public:
    explicit PrototypeDesign(const DesignSpec& spec) : spec_(spec) {
        for (int m = 1; static_cast<int>(terms_.size()) < spec.basisTerms; ++m)
            if (!spec.symmetric || m % 2 == 1) terms_.push_back(m);
        const int n = static_cast<int>(terms_.size());
        basis_.resize(static_cast<std::size_t>(kLength) * n);
        for (int t = 0; t < kLength; ++t)
            for (int i = 0; i < n; ++i)
                basis_[static_cast<std::size_t>(t) * n + i] =
                    std::sin(kPi * terms_[i] * t / kLength);
        make_stopband_rows();
    }

    int terms() const { return static_cast<int>(terms_.size()); }

    std::vector<double> prototype(const std::vector<double>& coefficients) const {
        const int n = terms();
        std::vector<double> p(kLength, 0.0);
        for (int t = 0; t < kLength; ++t) {
            const double* b = &basis_[static_cast<std::size_t>(t) * n];
            double v = 0.0;
            for (int i = 0; i < n; ++i) v += coefficients[i] * b[i];
            p[t] = v;
        }
        return p;
    }

    // Coefficients of a windowed root-raised-cosine pulse at the peak (the sines are orthogonal
    // over the samples, so this is a plain projection).
    std::vector<double> start() const {
        const double symbol = 2.0 * kFullBlock;
        std::vector<double> p(kLength);
        for (int t = 0; t < kLength; ++t) {
            const double u = (t - spec_.peak) / symbol;
            const double w =
                std::fabs(t - spec_.peak) < spec_.startHalfWidth
                    ? 0.5 + 0.5 * std::cos(kPi * (t - spec_.peak) / spec_.startHalfWidth)
                    : 0.0;
            p[t] = root_raised_cosine(u, spec_.startBeta) * w;
        }
        const double peak = p[spec_.peak];
        std::vector<double> c(terms(), 0.0);
        for (int i = 0; i < terms(); ++i) {
            double s = 0.0;
            for (int t = 0; t < kLength; ++t)
                s += p[t] / peak * basis_[static_cast<std::size_t>(t) * terms() + i];
            c[i] = 2.0 * s / kLength;
        }
        return c;
    }

    void residuals(const std::vector<double>& c, std::vector<double>& r,
                   std::vector<double>* jacobian) const {
        const int n = terms();
        const std::vector<double> p = prototype(c);
        r.clear();
        if (jacobian) jacobian->clear();
        std::vector<double> row(n);
        auto push = [&](double value, const std::vector<double>* derivative) {
            r.push_back(value);
            if (jacobian) {
                if (derivative)
                    jacobian->insert(jacobian->end(), derivative->begin(), derivative->end());
                else
                    jacobian->insert(jacobian->end(), n, 0.0);
            }
        };

        // Reconstruction conditions.
        for (int c : spec_.decimations) {
            const int block = kFullBlock / c;
            const int phaseStep = std::max(1, block / kMaxPhases);
            for (int rho = -kPartitions / 2; rho <= kPartitions / 2; ++rho) {
                const int shift = delta(block) + 2 * block * rho;
                if (shift <= -kPartitions * block || shift >= kPartitions * block) continue;
                const double target = rho == spec_.delayRho ? spec_.x / 4.0 : 0.0;
                for (int j = 0; j < block; j += phaseStep) {
                    double sum = 0.0;
                    std::fill(row.begin(), row.end(), 0.0);
                    for (int k = 0; k < kPartitions; ++k) {
                        const int u = k * block + j, v = u + shift;
                        if (v < 0 || v >= kPartitions * block) continue;
                        const int su = synthesis_index(u, block, c);
                        const int sv = analysis_index(v, block, c);
                        sum += p[su] * p[sv];
                        if (!jacobian) continue;
                        const double* bu = &basis_[static_cast<std::size_t>(su) * n];
                        const double* bv = &basis_[static_cast<std::size_t>(sv) * n];
                        for (int i = 0; i < n; ++i) row[i] += bu[i] * p[sv] + p[su] * bv[i];
                    }
                    push(sum - target, &row);
                }
            }
        }

        // Stopband: real and imaginary parts of the response, relative to one block.
        for (int f = 0; f < kStopbandSamples; ++f) {
            for (int part = 0; part < 2; ++part) {
                const double* s = &stopband_[(static_cast<std::size_t>(f) * 2 + part) * n];
                double v = 0.0;
                for (int i = 0; i < n; ++i) {
                    row[i] = kStopbandWeight * s[i] / kFullBlock;
                    v += c[i] * row[i];
                }
                push(v, &row);
            }
        }

        // The peak: 1 at its sample, no slope there, nothing above it elsewhere.
        const double* bp = &basis_[static_cast<std::size_t>(spec_.peak) * n];
        double value = 0.0, slope = 0.0;
        std::vector<double> slopeRow(n);
        for (int i = 0; i < n; ++i) {
            row[i] = kPeakWeight * bp[i];
            value += c[i] * bp[i];
            // d/dt sin(pi m t / L) in units of pi / L, scaled down to the size of the others.
            slopeRow[i] = kPeakWeight * kSlopeScale * terms_[i] *
                          std::cos(kPi * terms_[i] * spec_.peak / kLength);
            slope += c[i] * slopeRow[i];
        }
        push(kPeakWeight * (value - 1.0), &row);
        if (!spec_.symmetric) push(slope, &slopeRow);
        for (int t = 0; t < kLength; t += kCeilingStride) {
            if (std::abs(t - spec_.peak) < kCeilingGuard) continue;
            const double excess = p[t] - (1.0 - kCeilingMargin);
            if (excess <= 0.0) {
                push(0.0, nullptr);
                continue;
            }
            const double* b = &basis_[static_cast<std::size_t>(t) * n];
            for (int i = 0; i < n; ++i) row[i] = kCeilingWeight * b[i];
            push(kCeilingWeight * excess, &row);
        }
    }

    // Worst gain deviation (dB) and worst leak of another delay relative to the wanted one (dB)
    // over every phase at block size 1024 / c, in the scaling the filterbank uses.
    void reconstruction_error(const std::vector<double>& p, int c, double* gainDb,
                              double* leakDb) const {
        const int block = kFullBlock / c;
        double worstGain = 0.0, worstLeak = 0.0;
        for (int rho = -kPartitions / 2; rho <= kPartitions / 2; ++rho) {
            const int shift = delta(block) + 2 * block * rho;
            if (shift <= -kPartitions * block || shift >= kPartitions * block) continue;
            for (int j = 0; j < block; ++j) {
                double sum = 0.0;
                for (int k = 0; k < kPartitions; ++k) {
                    const int u = k * block + j, v = u + shift;
                    if (v < 0 || v >= kPartitions * block) continue;
                    sum += p[synthesis_index(u, block, c)] * p[analysis_index(v, block, c)];
                }
                const double g = 4.0 / spec_.x * sum;
                if (rho == spec_.delayRho)
                    worstGain =
                        std::max(worstGain, std::fabs(20.0 * std::log10(std::fabs(g) + 1e-300)));
                else
                    worstLeak = std::max(worstLeak, std::fabs(g));
            }
        }
        *gainDb = worstGain;
        *leakDb = 20.0 * std::log10(worstLeak + 1e-300);
    }

    const DesignSpec& spec() const { return spec_; }

private:
    static double root_raised_cosine(double u, double beta) {
        if (std::fabs(u) < 1e-12) return 1.0 - beta + 4.0 * beta / kPi;
        if (std::fabs(std::fabs(4.0 * beta * u) - 1.0) < 1e-12)
            return beta / std::sqrt(2.0) *
                   ((1.0 + 2.0 / kPi) * std::sin(kPi / (4.0 * beta)) +
                    (1.0 - 2.0 / kPi) * std::cos(kPi / (4.0 * beta)));
        return (std::sin(kPi * u * (1.0 - beta)) +
                4.0 * beta * u * std::cos(kPi * u * (1.0 + beta))) /
               (kPi * u * (1.0 - 16.0 * beta * beta * u * u));
    }

    int delta(int block) const { return spec_.variant == 0 ? 0 : block; }

    // Prototype sample behind window sample n of a block-size-B filterbank (windows of 10 B).
    static int analysis_index(int n, int block, int c) { return (kPartitions * block - 1 - n) * c; }
    int synthesis_index(int n, int block, int c) const {
        return spec_.variant == 0 ? analysis_index(n, block, c) : n * c;
    }

    // Closed-form responses of the sines at the stopband frequencies:
    // sum_t sin(a t) e^(-i w t) over t < L, from two geometric series.
    void make_stopband_rows() {
        const int n = terms();
        stopband_.resize(static_cast<std::size_t>(kStopbandSamples) * 2 * n);
        for (int f = 0; f < kStopbandSamples; ++f) {
            const double w = 2.0 * kPi * kChannelSpacing * (1.0 + kStopbandStep * f);
            for (int i = 0; i < n; ++i) {
                const double a = kPi * terms_[i] / kLength;
                const std::complex<double> s =
                    (geometric(a - w) - geometric(-a - w)) / std::complex<double>(0.0, 2.0);
                stopband_[(static_cast<std::size_t>(f) * 2 + 0) * n + i] = s.real();
                stopband_[(static_cast<std::size_t>(f) * 2 + 1) * n + i] = s.imag();
            }
        }
    }

    // sum_t e^(i theta t), t < L.
    static std::complex<double> geometric(double theta) {
        const std::complex<double> z = std::polar(1.0, theta);
        if (std::abs(1.0 - z) < 1e-12) return kLength;
        return (1.0 - std::pow(z, kLength)) / (1.0 - z);
    }

    DesignSpec spec_;
    std::vector<int> terms_;
    std::vector<double> basis_;     // kLength x terms
    std::vector<double> stopband_;  // samples x (re, im) x terms
};

bool design(const DesignSpec& spec, std::vector<float>& out) {
    PrototypeDesign d(spec);
    std::vector<double> c = d.start();
    LeastSquaresOptions options;
    options.maxIterations = 80;
    options.relativeTolerance = 1e-6;
    minimise_least_squares([&d](const std::vector<double>& x, std::vector<double>& r,
                                std::vector<double>* j) { d.residuals(x, r, j); },
                           c, options);
    std::vector<double> p = d.prototype(c);
    const double peak = p[spec.peak];
    for (double& v : p) v /= peak;
    const int argmax = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
    if (argmax != spec.peak) {
        std::fprintf(stderr, "lc tablegen: prototype %d peaks at %d, not %d\n", spec.variant,
                     argmax, spec.peak);
        return false;
    }
    for (int c2 = 1; c2 <= 32; c2 *= 2) {
        double gainDb = 0.0, leakDb = 0.0;
        d.reconstruction_error(p, c2, &gainDb, &leakDb);
        if (gainDb > spec.maxGainErrorDb || leakDb > spec.maxLeakDb) {
            std::fprintf(stderr,
                         "lc tablegen: prototype %d at block %d: gain off by %.4f dB, leak "
                         "%.1f dB\n",
                         spec.variant, kFullBlock / c2, gainDb, leakDb);
            return false;
        }
    }
    for (int t = 0; t < kLength; ++t) out.push_back(static_cast<float>(p[t]));
    return true;
}

}  // namespace

bool make_lc_prototypes(std::vector<float>& prototypes) {
    prototypes.clear();
    const DesignSpec symmetric{0, 5.487604, 5120, 32, true, 0, 0.76, 5120.0, {1}, 0.001, -80.0};
    const DesignSpec lowDelay{1,    4.54456, 2784, 64, false, 2, 1.0, 3500.0, {1, 2, 4, 8, 16, 32},
                              0.05, -40.0};
    return design(symmetric, prototypes) && design(lowDelay, prototypes);
}

}  // namespace vrprocessor::tablegen

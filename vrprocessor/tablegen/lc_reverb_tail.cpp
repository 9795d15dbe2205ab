// The stored tail of the late reverberator, made the way the reverberator's own synthesis mode
// describes it, then shaped to the stored tail's level profile:
//
// 1. Per row c (0 left, 1 right): random_sign_sequence(16384, seed c) / 16384, transformed.
// 2. Row 1's spectrum becomes u(f) row 0 + sqrt(1 - u(f)^2) row 1, u(0) = 1 and
//    u(f) = sin(theta) / theta max(0, 1 - f / 2700), theta = pi f / 550: the ears stay coherent
//    at the lowest frequencies, as in a room, and are independent above about 550 Hz.
// 3. Each of 512 bands of 16 bins is taken back to the time domain alone and added as
//    gain(f_b) d_b^t x_b(t), f_b = b / 512 x 24 kHz, d_b = 10^(-3 / (T(f_b) 48000)): a fall of
//    60 dB in the band's reverberation time T, with the band gain curve as colour. T and the gain
//    are interpolated linearly between the critical-band centres and held beyond the ends.
// 4. A smooth gain envelope, log-linear between the centres of the three reference spans, brings
//    the RMS of both rows together to 0.32 over frames 0 .. 2047, 0.08 over 2048 .. 4095 and
//    0.0017 over the last 2048 frames. The decay inside each band stays that of step 3.
//
// Double precision throughout; the noise is the library's own random_sign_sequence.
#include "vrprocessor/tablegen/lc_reverb_tail.h"

#include <cmath>
#include <complex>
#include <cstdio>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/random_sign_sequence.h"
#include "vrprocessor/tablegen/double_fft.h"
#include "vrprocessor/tables/critical_bands.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor::tablegen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSampleRate = 48000.0;
constexpr int kLength = stored::kLcTailLength;
constexpr int kRows = stored::kLcTailRows;
constexpr int kBands = 512;
constexpr int kBinsPerBand = kLength / 2 / kBands;
// Inter-ear coherence: sinc of period 1100 Hz, faded out linearly by 2700 Hz.
constexpr double kCoherenceZeroHz = 550.0;
constexpr double kCoherenceEndHz = 2700.0;

// Level profile: RMS over [start, start + 2048) frames.
struct LevelSpan {
    int start;
    double rms;
};
constexpr int kSpan = 2048;
constexpr LevelSpan kProfile[] = {{0, 0.32}, {2048, 0.08}, {kLength - kSpan, 0.0017}};
constexpr int kProfileSpans = 3;
constexpr int kShapingPasses = 4;
// What the result must meet: each span within 3 dB, the rows correlated below 0.2.
constexpr double kProfileToleranceDb = 3.0;
constexpr double kMaxRowCorrelation = 0.2;

double coherence(double f) {
    if (f <= 0.0) return 1.0;
    const double theta = kPi * f / kCoherenceZeroHz;
    return std::sin(theta) / theta * std::max(0.0, 1.0 - f / kCoherenceEndHz);
}

std::vector<std::complex<double>> noise_spectrum(const DoubleFft& fft, int seed) {
    std::vector<float> signs(kLength);
    random_sign_sequence(signs.data(), kLength, seed);
    std::vector<double> x(kLength);
    for (int t = 0; t < kLength; ++t) x[t] = signs[t] / static_cast<double>(kLength);
    return fft.forward_real(x);
}

std::vector<double> decaying_bands(const DoubleFft& fft,
                                   const std::vector<std::complex<double>>& spectrum) {
    std::vector<double> out(kLength, 0.0);
    std::vector<std::complex<double>> band(kLength / 2 + 1);
    for (int b = 0; b < kBands; ++b) {
        const double f = static_cast<double>(b) / kBands * kSampleRate / 2.0;
        const double gain = critical_band_interpolate(kBandGainCurve, f);
        const double decay = std::pow(
            10.0, -3.0 / (critical_band_interpolate(kLcReverbTimeSeconds, f) * kSampleRate));
        std::fill(band.begin(), band.end(), std::complex<double>());
        for (int k = b * kBinsPerBand; k < (b + 1) * kBinsPerBand; ++k) band[k] = spectrum[k];
        const std::vector<double> x = fft.inverse_real(band);
        double envelope = gain;
        for (int t = 0; t < kLength; ++t) {
            out[t] += envelope * x[t];
            envelope *= decay;
        }
    }
    return out;
}

double span_rms(const std::vector<double> rows[kRows], int start) {
    double sum = 0.0;
    for (int c = 0; c < kRows; ++c)
        for (int t = start; t < start + kSpan; ++t) sum += rows[c][t] * rows[c][t];
    return std::sqrt(sum / (kRows * kSpan));
}

// Multiplies both rows by exp of a log-gain that is linear between the span centres and held
// beyond the first and the last.
void apply_envelope(std::vector<double> rows[kRows], const double logGain[kProfileSpans]) {
    for (int t = 0; t < kLength; ++t) {
        double g = logGain[kProfileSpans - 1];
        for (int s = 0; s < kProfileSpans; ++s) {
            const double centre = kProfile[s].start + kSpan / 2.0;
            if (t <= centre) {
                if (s == 0) {
                    g = logGain[0];
                } else {
                    const double before = kProfile[s - 1].start + kSpan / 2.0;
                    const double u = (t - before) / (centre - before);
                    g = (1.0 - u) * logGain[s - 1] + u * logGain[s];
                }
                break;
            }
        }
        const double factor = std::exp(g);
        for (int c = 0; c < kRows; ++c) rows[c][t] *= factor;
    }
}

}  // namespace

bool make_lc_reverb_tail(std::vector<float>& tail) {
    const DoubleFft fft(kLength);
    std::vector<std::complex<double>> spectra[kRows];
    for (int c = 0; c < kRows; ++c) spectra[c] = noise_spectrum(fft, c);
    for (int k = 0; k <= kLength / 2; ++k) {
        const double u = coherence(k * kSampleRate / kLength);
        spectra[1][k] = u * spectra[0][k] + std::sqrt(1.0 - u * u) * spectra[1][k];
    }
    std::vector<double> rows[kRows];
    for (int c = 0; c < kRows; ++c) rows[c] = decaying_bands(fft, spectra[c]);

    // The envelope moves every span's level a little, so it is corrected a few times over.
    for (int pass = 0; pass < kShapingPasses; ++pass) {
        double logGain[kProfileSpans];
        for (int s = 0; s < kProfileSpans; ++s)
            logGain[s] = std::log(kProfile[s].rms / span_rms(rows, kProfile[s].start));
        apply_envelope(rows, logGain);
    }

    for (int s = 0; s < kProfileSpans; ++s) {
        const double errorDb =
            20.0 * std::log10(span_rms(rows, kProfile[s].start) / kProfile[s].rms);
        if (std::fabs(errorDb) > kProfileToleranceDb) {
            std::fprintf(stderr, "lc tablegen: tail span at %d is %.2f dB off its level\n",
                         kProfile[s].start, errorDb);
            return false;
        }
    }
    double cross = 0.0, left = 0.0, right = 0.0;
    for (int t = 0; t < kLength; ++t) {
        cross += rows[0][t] * rows[1][t];
        left += rows[0][t] * rows[0][t];
        right += rows[1][t] * rows[1][t];
    }
    const double correlation = cross / std::sqrt(left * right);
    if (std::fabs(correlation) >= kMaxRowCorrelation) {
        std::fprintf(stderr, "lc tablegen: tail rows correlate by %.3f\n", correlation);
        return false;
    }
    tail.clear();
    for (int c = 0; c < kRows; ++c)
        for (int t = 0; t < kLength; ++t) tail.push_back(static_cast<float>(rows[c][t]));
    return true;
}

}  // namespace vrprocessor::tablegen

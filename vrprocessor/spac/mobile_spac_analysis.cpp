// The per-block analysis of the mobile spatial-capture encoder (mobile_spac_encoder.h).
#include <algorithm>
#include <cmath>

#include "vrprocessor/dsp/mixfft.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/mobile_spac_encoder.h"
#include "vrprocessor/tables/mobile_spac_devices.h"

namespace vrprocessor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr double kSoundForLags = 343.0;
constexpr double kSoundForCoherence = 340.0;
constexpr int kMaxLag = 64;
constexpr int kFirstDirectionBand = 9;
constexpr int kLastDirectionBand = 29;
constexpr int kFirstWeightedBand = 13;
constexpr int kLastMidBand = 21;
constexpr double kWeightThreshold = 0.23;
constexpr double kLowThreshold = 0.2618228233;  // bands 9 .. 15
constexpr double kHighThreshold = 0.441833;     // bands 16 .. 29
constexpr int kLastLowThresholdBand = 15;
constexpr int kFineWeightedLags = 15;  // the fine weights reach R + 15
constexpr double kFineWeightBase = 0.9;

struct Spectrum2 {
    const float* re;
    const float* im;
};

struct SearchResult {
    int lag;
    double best;   // weighted score of the lag found
    double power;  // 1e-8 + the pair's mean power over the range
};

// Scores of lags -m .. m (index lag + m) of the cross-spectrum a conj(b) over bins [k0, k1),
// each lag one step phasor further; the best lag, weighted when weights are given (index lag +
// m). Ties keep the lag found first in the order 0, 1 .. m, -1 .. -m.
SearchResult pair_search(Spectrum2 a, Spectrum2 b, int k0, int k1, int m, const float* stepRe,
                         const float* stepIm, const double* weights, double* scores) {
    std::fill(scores, scores + 2 * m + 1, 0.0);
    double power = 1e-8;
    for (int k = k0; k < k1; ++k) {
        power +=
            0.5 * (a.re[k] * a.re[k] + a.im[k] * a.im[k] + b.re[k] * b.re[k] + b.im[k] * b.im[k]);
        const double cr = a.re[k] * b.re[k] + a.im[k] * b.im[k];
        const double ci = a.im[k] * b.re[k] - a.re[k] * b.im[k];
        scores[m] += cr;
        double pr = cr, pi = ci, nr = cr, ni = ci;
        const double sr = stepRe[k], si = stepIm[k];
        for (int t = 1; t <= m; ++t) {
            const double r1 = pr * sr - pi * si;
            pi = pr * si + pi * sr;
            pr = r1;
            scores[m + t] += pr;
            const double r2 = nr * sr + ni * si;  // times the conjugate step
            ni = ni * sr - nr * si;
            nr = r2;
            scores[m - t] += nr;
        }
    }
    const auto weighted = [&](int lag) {
        return weights ? scores[m + lag] * weights[m + lag] : scores[m + lag];
    };
    SearchResult r{0, weighted(0), power};
    for (int t = 1; t <= m; ++t)
        if (weighted(t) > r.best) r = {t, weighted(t), power};
    for (int t = 1; t <= m; ++t)
        if (weighted(-t) > r.best) r = {-t, weighted(-t), power};
    return r;
}

// Quarter-sample score of lag q (|q| <= the fine table's lags) of a conj(b) over [k0, k1).
double fine_score(const MobileSpacEncoder* e, Spectrum2 a, Spectrum2 b, int k0, int k1, int q) {
    const int r = std::abs(q);
    const float* fr = e->fineRe + r * kMobileFineBins;
    const float* fi = e->fineIm + r * kMobileFineBins;
    const double sign = q < 0 ? -1.0 : 1.0;
    double s = 0.0;
    for (int k = k0; k < std::min(k1, kMobileFineBins); ++k) {
        const double cr = a.re[k] * b.re[k] + a.im[k] * b.im[k];
        const double ci = a.im[k] * b.re[k] - a.re[k] * b.im[k];
        s += cr * fr[k] - sign * ci * fi[k];
    }
    return s;
}

int lag_range(float spacing) {
    return std::min(kMaxLag, static_cast<int>(spacing * kRate / kSoundForLags));
}

int steps_per_spacing(float spacing) {
    return std::max(1, static_cast<int>(std::floor(spacing / (kSoundForLags / kRate) + 0.5)));
}

double band_threshold(int band) {
    return band <= kLastLowThresholdBand ? kLowThreshold : kHighThreshold;
}

// Broadband weights of a pair's lags: flat unless the broadband correlation has a clear peak.
void broadband_weights(const MobileSpacEncoder* e, Spectrum2 a, Spectrum2 b, int m,
                       double* weights) {
    double scores[2 * kMaxLag + 1];
    const MobileSpacDevice& d = *e->device;
    const SearchResult r = pair_search(a, b, d.broadbandFirstBin, d.broadbandLastBin, m, e->stepRe,
                                       e->stepIm, nullptr, scores);
    const bool peaked = r.best > 0.0 && r.best / r.power > kWeightThreshold;
    for (int t = -m; t <= m; ++t)
        weights[m + t] = peaked ? std::max(0.0, 1.0 + d.peakWeight * scores[m + t] / r.best) : 1.0;
}

// The lag of every direction band of a pair, or `invalid` where the band's correlation stays
// below its threshold; also the coherence of each searched band when `coherence` is given.
void band_lags(const MobileSpacEncoder* e, Spectrum2 a, Spectrum2 b, int m, int invalid, int* lags,
               float* coherence) {
    double weights[2 * kMaxLag + 1], scores[2 * kMaxLag + 1];
    broadband_weights(e, a, b, m, weights);
    for (int band = kFirstDirectionBand; band <= kLastDirectionBand; ++band) {
        const bool weighted = band >= kFirstWeightedBand;
        const SearchResult r = pair_search(a, b, e->edges[band], e->edges[band + 1], m, e->stepRe,
                                           e->stepIm, weighted ? weights : nullptr, scores);
        double c = r.best;
        if (weighted) c = weights[m + r.lag] > 0.0 ? c / weights[m + r.lag] : 0.0;
        c /= r.power;
        if (coherence) coherence[band] = static_cast<float>(c);
        lags[band] = c < band_threshold(band) ? invalid : r.lag;
    }
}

// (X_a + X_b advanced by the band's lag) / 2 in bands 0 .. 21, X_a above.
void mid_signal(const MobileSpacEncoder* e, Spectrum2 a, Spectrum2 b, const int* lags, float* midRe,
                float* midIm) {
    for (int band = 0; band <= kLastMidBand; ++band) {
        const int lag = lags[band];
        const int mag = std::abs(lag);
        const bool aligned = lag != kMobileNoLag && mag < kMobileLagTableLags;
        for (int k = e->edges[band]; k < e->edges[band + 1]; ++k) {
            float br = b.re[k], bi = b.im[k];
            if (aligned && k < kMobileLagTableBins) {
                // The table holds e^(-j ...) for lags 0 .. 40: advancing by a positive lag takes
                // its conjugate, by a negative lag the entry itself.
                const float tr = e->lagRe[mag * kMobileLagTableBins + k];
                const float ti =
                    (lag >= 0 ? -1.0f : 1.0f) * e->lagIm[mag * kMobileLagTableBins + k];
                const float r = br * tr - bi * ti;
                bi = br * ti + bi * tr;
                br = r;
            }
            midRe[k] = 0.5f * (a.re[k] + br);
            midIm[k] = 0.5f * (a.im[k] + bi);
        }
    }
    for (int k = e->edges[kLastMidBand + 1]; k < e->edges[kMobileBands]; ++k) {
        midRe[k] = a.re[k];
        midIm[k] = a.im[k];
    }
}

int front_back_offset(const MobileSpacDevice& d, int band, int lag) {
    if (lag >= 0) return d.frontBackOffset[band <= 28 ? 0 : 1];
    if (std::abs(lag) >= 6) return d.frontBackOffset[band <= 25 ? 2 : 3];
    return d.frontBackOffset[band <= 25 ? 4 : 5];
}

// Front (1) or back (0) for each band with a horizontal lag, from the quarter-sample lag of the
// mid signal against the third microphone.
void front_back(MobileSpacEncoder* e, Spectrum2 mid, Spectrum2 third) {
    const MobileSpacDevice& d = *e->device;
    const int fine = e->fineLags;
    double v[2 * (kMaxLag + kFineWeightedLags) + 1];
    double largest = 0.0;
    bool any = false;
    for (int q = -fine; q <= fine; ++q) {
        v[fine + q] = fine_score(e, mid, third, d.broadbandFirstBin, d.broadbandLastBin, q);
        if (!any || v[fine + q] > largest) largest = v[fine + q];
        any = true;
    }
    for (int q = -fine; q <= fine; ++q)
        v[fine + q] =
            (largest > 0.0 ? v[fine + q] * d.peakNormaliser / largest : 0.0) + kFineWeightBase;

    const int range = d.fineLagRange;
    for (int band = 0; band < kMobileBands; ++band) {
        e->front[band] = 1;
        const int lag = e->horizontalLag[band];
        if (band < kFirstDirectionBand || lag == kMobileNoLag) continue;
        const int o = front_back_offset(d, band, lag);
        const int k0 = e->edges[band], k1 = e->edges[band + 1];
        int best = 0;
        double bestScore = fine_score(e, mid, third, k0, k1, 0) * v[fine];
        const int up = std::min(fine, range + o - 1), down = std::min(fine, range - o - 1);
        for (int q = 1; q <= std::max(up, down); ++q) {
            if (q <= up) {
                const double s = fine_score(e, mid, third, k0, k1, q) * v[fine + q];
                if (s > bestScore) bestScore = s, best = q;
            }
            if (q <= down) {
                const double s = fine_score(e, mid, third, k0, k1, -q) * v[fine - q];
                if (s > bestScore) bestScore = s, best = -q;
            }
        }
        int ev = best - o;
        if (d.frontBackInvert == 1) ev = -ev;
        if (range + o < 2 && range - o < 2) ev = -o;
        e->front[band] = ev >= 0 ? 1 : 0;
    }
}

void transform(MobileSpacEncoder* e, const float* const* planes, int channels, float* spectra,
               float* frame) {
    for (int c = 0; c < channels; ++c) {
        // The new block enters the frame from the history, cleared of damaged samples, so that
        // none reaches the direction estimates' running state.
        for (int n = 0; n < kMobileBlock; ++n) frame[n] = e->history[c][n] * e->window[n];
        vector_copy_sound(planes[c], e->history[c], kMobileBlock);
        for (int n = 0; n < kMobileBlock; ++n)
            frame[kMobileBlock + n] = e->history[c][n] * e->window[kMobileBlock + n];
        mixfft_forward_real(e->plan, frame, spectra + c * 2 * kMobileFft,
                            spectra + c * 2 * kMobileFft + kMobileFft);
    }
}

}  // namespace

void mobile_spac_encoder_analyse(MobileSpacEncoder* e, SourceDirections* bands,
                                 const float* const* planes, int channels) {
    if (!e || !bands || !planes || channels != e->device->micCount || bands->count < kMobileBands)
        return;
    for (int c = 0; c < channels; ++c)
        if (!planes[c]) return;
    float* spectra = e->scratch;
    float* frame = spectra + 4 * 2 * kMobileFft;
    float* midRe = frame + kMobileFft;
    float* midIm = midRe + kMobileBlock;
    transform(e, planes, channels, spectra, frame);
    const auto spectrum = [&](int c) {
        return Spectrum2{spectra + c * 2 * kMobileFft, spectra + c * 2 * kMobileFft + kMobileFft};
    };
    // Plane roles: 2 and 1 the horizontal pair, 0 the third microphone, 2 and 3 the vertical
    // pair.
    const Spectrum2 a = spectrum(2), b = spectrum(1), third = spectrum(0);

    std::fill(std::begin(e->horizontalLag), std::end(e->horizontalLag), kMobileNoLag);
    std::fill(std::begin(e->verticalLag), std::end(e->verticalLag), 0);
    std::fill(std::begin(e->coherence), std::end(e->coherence), 0.0f);
    band_lags(e, a, b, lag_range(e->spacing), kMobileNoLag, e->horizontalLag, e->coherence);
    if (channels == 4)
        band_lags(e, a, spectrum(3), lag_range(e->spacing2), 0, e->verticalLag, nullptr);
    mid_signal(e, a, b, e->horizontalLag, midRe, midIm);
    front_back(e, Spectrum2{midRe, midIm}, third);

    float centres[kMobileBands];
    mobile_spac_encoder_band_centres(e, centres, kMobileBands);
    const int n1 = steps_per_spacing(e->spacing);
    const int n2 = channels == 4 ? steps_per_spacing(e->spacing2) : 1;
    for (int band = 0; band < kMobileBands; ++band) {
        const int l1 = e->horizontalLag[band];
        float azimuth = 0.0f, elevation = 0.0f, ratio = 0.0f;
        if (l1 != kMobileNoLag) {
            const double y = static_cast<double>(l1) / n1;
            const double z = static_cast<double>(e->verticalLag[band]) / n2;
            const double x = std::sqrt(std::max(0.0, 1.0 - y * y - z * z));
            double az = std::atan2(y, x);
            elevation = static_cast<float>(std::atan2(z, std::sqrt(x * x + y * y)));
            if (!e->front[band]) az = az < 0.0 ? -kPi - az : kPi - az;
            azimuth = static_cast<float>(az);
            // The coherence a diffuse field leaves at this spacing and frequency is not direct
            // sound.
            const double kappa =
                centres[band] * 2.0 * kPi * e->device->spacing / kSoundForCoherence;
            const double s = kappa > 0.0 ? std::sin(kappa) / kappa : 1.0;
            if (band > 0 && s < 1.0)
                ratio = static_cast<float>(
                    std::min(1.0, std::max(0.0, (e->coherence[band] - s) / (1.0 - s))));
        }
        bands->azimuth[band] = azimuth;
        bands->elevation[band] = elevation;
        bands->value[band] = ratio;
    }
}

}  // namespace vrprocessor

#include "vrprocessor/spac/spac_analysis.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/triangle_lookup.h"
#include "vrprocessor/tables/spac_axis_weights.h"

namespace vrprocessor {
namespace {

// The first-order sums below are written for exactly this many microphones.
constexpr int kAnalysisMics = 8;
constexpr int kAnalysisPlanes = spac_tables::kAxisPlanes;
// Keeps divisions by an energy of zero finite (the smallest normal float).
constexpr float kTiny = 1.17549435e-35f;
// Temporal smoothing of both ratio estimators, per block.
constexpr float kKeep = 0.9f;
constexpr float kTake = 0.1f;
// Ratio limits.
constexpr float kMinRatio = 0.1f;
constexpr float kMaxRatio = 0.98f;
// Diffuse-field coherence of two microphones this far apart, below band 15; above it counts as 0.
constexpr int kCoherentBands = 15;
constexpr float kTwoPiF = 6.2831855f;
constexpr float kPairSpacingM = 0.1f;
constexpr float kSpeedOfSound = 343.0f;
constexpr double kCoherenceFloor = 0.01;
// Weighs each low band's edge bins in from its neighbours.
constexpr float kEdgeShare = 0.2f;
constexpr double kTwoPi = 6.283185307179586;
// Below any correlation (which lies in -1..1): the delay search starts here.
constexpr float kNoCorrelation = -2.0f;

// Fixed offsets of the energy-vector ratio per band: the estimator reads a little short in the
// middle bands and a little long at the top.
float ratio_offset(int band) {
    if (band <= 5 || band == 25) return 0.0f;
    if (band <= 12) return 0.05f;
    if (band <= 17) return 0.1f;
    if (band <= 24) return 0.05f;
    return -0.02f;
}

int band_first_bin(const SpacArrayModel* model, int band) {
    return band == 0 ? 0 : model->bandEdge[band - 1] + 1;
}

bool shapes_fit(const SpacAnalysisState* s, const SourceDirections* d, const SpacArrayModel* m,
                const Spectrum* spectra) {
    if (!s || !d || !m || !spectra) return false;
    if (m->bandCount != s->bandCount || m->micCount != s->micCount || d->count < s->bandCount)
        return false;
    if (m->delayCount < 1 || static_cast<int>(m->delayCos.size()) != m->delayCount) return false;
    if (m->delayStride < m->delayCount || m->delayStride > kSpacMaxDelays) return false;
    // Band edges past the spectra or the delay tables would read outside them.
    const int lastBin = m->bandEdge[s->bandCount - 1];
    const auto rows = static_cast<std::size_t>(lastBin + 1) * m->delayStride;
    return lastBin < s->binCount && lastBin < static_cast<int>(m->delayCos[0].size()) &&
           m->delayCosByBin.size() >= rows && m->delaySinByBin.size() >= rows;
}

void take_spectra(SpacAnalysisState* s, const Spectrum* spectra) {
    for (int m = 0; m < s->micCount; ++m) {
        s->micRe[m] = spectra[m].re;
        s->micIm[m] = spectra[m].im;
    }
}

// Power spectra and per-band energies of every microphone; bandEnergy sums them.
void measure_energies(SpacAnalysisState* s, const SpacArrayModel* model) {
    const float* power[kAnalysisMics];
    for (int m = 0; m < kAnalysisMics; ++m) {
        const float* re = s->micRe[m];
        const float* im = s->micIm[m];
        float* p = s->micPower[m].data();
        for (int k = 0; k < s->binCount; ++k) p[k] = re[k] * re[k] + im[k] * im[k];
        power[m] = p;
    }
    // Each microphone's band sum adds its bins in order; the eight sums advance side by side so
    // that none waits for the previous addition of its own.
    for (int b = 0; b < s->bandCount; ++b) {
        float sum[kAnalysisMics] = {};
        for (int k = band_first_bin(model, b); k <= model->bandEdge[b]; ++k)
            for (int m = 0; m < kAnalysisMics; ++m) sum[m] += power[m][k];
        for (int m = 0; m < kAnalysisMics; ++m) s->micBandEnergy[m][b] = sum[m];
    }
    for (int b = 0; b < s->bandCount; ++b) {
        float sum = 0.0f;
        for (int m = 0; m < s->micCount; ++m) sum += s->micBandEnergy[m][b];
        s->bandEnergy[b] = sum;
    }
}

// Active intensity per low bin of the first-order set: W is the sum of all microphones, each
// D a pressure difference across the array, turned by -90 degrees (V = -j D) so that the real
// product with W points towards the source.
void low_band_intensity(SpacAnalysisState* s) {
    const float* const* re = s->micRe.data();
    const float* const* im = s->micIm.data();
    s->intensityX[0] = s->intensityY[0] = s->intensityZ[0] = 0.0f;
    for (int k = 1; k < s->lowBinCount; ++k) {
        float wRe = 0.0f, wIm = 0.0f;
        for (int m = 0; m < kAnalysisMics; ++m) {
            wRe += re[m][k];
            wIm += im[m][k];
        }
        auto difference = [&](const float* const* p, const int sign[kAnalysisMics]) {
            float d = 0.0f;
            for (int m = 0; m < kAnalysisMics; ++m) d += static_cast<float>(sign[m]) * p[m][k];
            return d;
        };
        // Signs of each microphone along the sums' axes (lower ring 0-3, upper ring 4-7).
        static constexpr int kX[kAnalysisMics] = {1, -1, -1, 1, 1, -1, -1, 1};
        static constexpr int kY[kAnalysisMics] = {1, 1, -1, -1, 1, 1, -1, -1};
        static constexpr int kZ[kAnalysisMics] = {-1, -1, -1, -1, 1, 1, 1, 1};
        // I = Re(W) Re(V) + Im(W) Im(V) with V = -j D: Re(V) = Im(D), Im(V) = -Re(D).
        s->intensityX[k] = wRe * difference(im, kX) - wIm * difference(re, kX);
        s->intensityY[k] = wRe * difference(im, kY) - wIm * difference(re, kY);
        s->intensityZ[k] = wRe * difference(im, kZ) - wIm * difference(re, kZ);
    }
}

float intensity_at(const std::vector<float>& v, int k) {
    return k >= 0 && k < static_cast<int>(v.size()) ? v[k] : 0.0f;
}

// Sum of the band's bins plus a fifth of each neighbouring bin; band 0 holds bin 1 only.
float low_band_sum(const std::vector<float>& v, int first, int last) {
    float sum = 0.0f;
    for (int k = first; k <= last; ++k) sum += intensity_at(v, k);
    return sum + kEdgeShare * (intensity_at(v, first - 1) + intensity_at(v, last + 1));
}

void store_direction(SourceDirections* out, int band, double x, double y, double z) {
    out->azimuth[band] = static_cast<float>(std::atan2(y, x));
    out->elevation[band] = static_cast<float>(std::atan2(z, std::sqrt(x * x + y * y)));
}

void estimate_directions(SpacAnalysisState* s, SourceDirections* out, const SpacArrayModel* model) {
    low_band_intensity(s);
    const int lowBands = std::min(s->lowBandCount, s->bandCount);
    for (int b = 0; b < lowBands; ++b) {
        const int first = b == 0 ? 1 : model->bandEdge[b - 1] + 1;
        const int last = model->bandEdge[b];
        store_direction(out, b, low_band_sum(s->intensityX, first, last),
                        low_band_sum(s->intensityY, first, last),
                        low_band_sum(s->intensityZ, first, last));
        if (model->azimuthOffset != 0.0f) {
            float azimuth = out->azimuth[b] + model->azimuthOffset;
            if (azimuth < -kPiF) azimuth += static_cast<float>(kTwoPi);
            out->azimuth[b] = azimuth;
        }
    }
    const std::size_t planeStride = static_cast<std::size_t>(s->micCount) * s->bandCount;
    for (int b = lowBands; b < s->bandCount; ++b) {
        float axis[3] = {0.0f, 0.0f, 0.0f};
        for (int a = 0; a < 3; ++a) {
            const float* w = &s->axisWeights[(a + 1) * planeStride];
            for (int m = 0; m < s->micCount; ++m)
                axis[a] +=
                    s->micBandEnergy[m][b] * w[static_cast<std::size_t>(m) * s->bandCount + b];
        }
        store_direction(out, b, axis[0], axis[1], axis[2]);
    }
}

// Squared length of the smoothed energy-weighted unit direction over the smoothed energy, plus
// the band's offset.
float energy_vector_ratio(SpacAnalysisState* s, const SourceDirections* out, int b) {
    const float e = s->bandEnergy[b];
    const float az = out->azimuth[b];
    const float el = out->elevation[b];
    const float ux = kTake * e * std::cos(el) * std::cos(az);
    const float uy = kTake * e * std::cos(el) * std::sin(az);
    const float uz = kTake * e * std::sin(el);
    s->vectorX[b] = kKeep * s->vectorX[b] + ux;
    s->vectorY[b] = kKeep * s->vectorY[b] + uy;
    s->vectorZ[b] = kKeep * s->vectorZ[b] + uz;
    s->vectorEnergy[b] = kKeep * s->vectorEnergy[b] + std::sqrt(ux * ux + uy * uy + uz * uz);
    const float length = std::sqrt(s->vectorX[b] * s->vectorX[b] + s->vectorY[b] * s->vectorY[b] +
                                   s->vectorZ[b] * s->vectorZ[b]);
    const float r = length / (s->vectorEnergy[b] + kTiny);
    return r * r + ratio_offset(b);
}

// Cross spectrum of the `o` spectrum against the `r` one over bins first..last, and the product
// of their magnitudes (from the power spectra).
VEK_VECTOR_CLONES void cross_bins(const float* __restrict rRe, const float* __restrict rIm,
                                  const float* __restrict rPower, const float* __restrict oRe,
                                  const float* __restrict oIm, const float* __restrict oPower,
                                  int first, int last, float* __restrict crossRe,
                                  float* __restrict crossIm, float* __restrict crossMag) {
    for (int k = first; k <= last; ++k) {
        crossRe[k] = rRe[k] * oRe[k] + rIm[k] * oIm[k];
        crossIm[k] = rRe[k] * oIm[k] - oRe[k] * rIm[k];
        crossMag[k] = std::sqrt(rPower[k]) * std::sqrt(oPower[k]);
    }
}

void cross_spectrum(const SpacAnalysisState* s, int reference, int other, int first, int last,
                    float* crossRe, float* crossIm, float* crossMag) {
    cross_bins(s->micRe[reference], s->micIm[reference], s->micPower[reference].data(),
               s->micRe[other], s->micIm[other], s->micPower[other].data(), first, last, crossRe,
               crossIm, crossMag);
}

// sums[d] = sum over the band's bins of cos x crossRe - sin x crossIm for every candidate d of a
// row of `delays` (padding included), each summed in bin order: all candidates of one bin at once.
VEK_VECTOR_CLONES void correlate_delays(const float* __restrict cosByBin,
                                        const float* __restrict sinByBin, int delays,
                                        const float* __restrict crossRe,
                                        const float* __restrict crossIm, int first, int last,
                                        float* __restrict sums) {
    for (int d = 0; d < delays; ++d) sums[d] = 0.0f;
    for (int k = first; k <= last; ++k) {
        const float* c = cosByBin + static_cast<std::size_t>(k) * delays;
        const float* sn = sinByBin + static_cast<std::size_t>(k) * delays;
        const float re = crossRe[k];
        const float im = crossIm[k];
        for (int d = 0; d < delays; ++d) sums[d] += c[d] * re - sn[d] * im;
    }
}

// The delay index whose phase turn best aligns the cross spectrum, and its normalised
// correlation. Ties keep the smaller index.
int best_delay(const SpacArrayModel* model, const float* crossRe, const float* crossIm,
               const float* crossMag, int first, int last, float* correlation) {
    float magnitude = 0.0f;
    for (int k = first; k <= last; ++k) magnitude += crossMag[k];
    const float norm = magnitude + kTiny;
    float sums[kSpacMaxDelays];
    const int delays = std::min(model->delayCount, kSpacMaxDelays);
    correlate_delays(model->delayCosByBin.data(), model->delaySinByBin.data(), model->delayStride,
                     crossRe, crossIm, first, last, sums);
    float best = kNoCorrelation;
    int bestIndex = 0;
    for (int d = 0; d < delays; ++d) {
        const float rho = sums[d] / norm;
        if (rho > best) {
            best = rho;
            bestIndex = d;
        }
    }
    *correlation = best;
    return bestIndex;
}

// Delay search of band b towards the direction stored for it; returns the correlation of the
// triangle's second microphone at its best delay.
float search_band_delays(SpacAnalysisState* s, SourceDirections* dirs, const SpacArrayModel* model,
                         int b) {
    if (!model->micPanner) {
        dirs->delayA[b] = dirs->delayB[b] = kSpacZeroDelayIndex;
        return 0.0f;
    }
    float gains[3];
    int mics[3];
    triangle_lookup_query(model->micPanner, rad_to_deg(dirs->azimuth[b]),
                          rad_to_deg(dirs->elevation[b]), gains, mics);
    const int first = band_first_bin(model, b);
    const int last = model->bandEdge[b];
    cross_spectrum(s, mics[0], mics[1], first, last, s->crossRe1.data(), s->crossIm1.data(),
                   s->crossMag1.data());
    cross_spectrum(s, mics[0], mics[2], first, last, s->crossRe2.data(), s->crossIm2.data(),
                   s->crossMag2.data());
    float rho1 = 0.0f, rho2 = 0.0f;
    dirs->delayA[b] = best_delay(model, s->crossRe1.data(), s->crossIm1.data(), s->crossMag1.data(),
                                 first, last, &rho1);
    dirs->delayB[b] = best_delay(model, s->crossRe2.data(), s->crossIm2.data(), s->crossMag2.data(),
                                 first, last, &rho2);
    return rho1;
}

// Coherence that two microphones kPairSpacingM apart show in a diffuse field, less a margin,
// per band (0 from band 15 on).
float diffuse_coherence(const SpacArrayModel* model, int b) {
    if (b >= kCoherentBands) return 0.0f;
    const float x = model->bandFrequency[b] * kTwoPiF * kPairSpacingM / kSpeedOfSound;
    const double s = std::sin(static_cast<double>(x)) / static_cast<double>(x) - kCoherenceFloor;
    return s > 0.0 ? static_cast<float>(s) : 0.0f;
}

void update_coherence_ratio(SpacAnalysisState* s, const SpacArrayModel* model, int b, float rho) {
    const float diffuse = diffuse_coherence(model, b);
    float c = rho > 0.0f ? rho * rho : 0.0f;
    c = std::clamp((c - diffuse) * (1.0f / (1.0f - diffuse)), 0.0f, 1.0f);
    const float keptEnergy = kKeep * s->coherenceEnergy[b];
    s->coherenceEnergy[b] = keptEnergy + kTake * s->bandEnergy[b];
    s->coherenceRatio[b] = (keptEnergy * s->coherenceRatio[b] + kTake * c * s->bandEnergy[b]) /
                           (s->coherenceEnergy[b] + kTiny);
}

void copy_last_band_delays(SourceDirections* dirs, int bandCount) {
    if (bandCount < 2) return;
    dirs->delayA[bandCount - 1] = dirs->delayA[bandCount - 2];
    dirs->delayB[bandCount - 1] = dirs->delayB[bandCount - 2];
}

}  // namespace

int spac_analysis_create(SpacAnalysisState** out, int micCount, int bandCount, int binCount,
                         int lowBandCount, int lowBinCount, int tuning, int planeCount) {
    *out = nullptr;
    if (micCount != kAnalysisMics || bandCount < 1 || bandCount > spac_tables::kAxisBands ||
        binCount < 2 || lowBandCount < 0 || lowBandCount > bandCount || lowBinCount < 1 ||
        lowBinCount > binCount || planeCount != kAnalysisPlanes)
        return -1;
    auto* s = new (std::nothrow) SpacAnalysisState;
    if (!s) return -1;
    s->micCount = micCount;
    s->bandCount = bandCount;
    s->binCount = binCount;
    s->lowBandCount = lowBandCount;
    s->lowBinCount = lowBinCount;
    s->planeCount = planeCount;
    const auto bands = static_cast<std::size_t>(bandCount);
    const auto bins = static_cast<std::size_t>(binCount);
    for (auto* v : {&s->vectorX, &s->vectorY, &s->vectorZ, &s->vectorEnergy, &s->coherenceRatio,
                    &s->coherenceEnergy, &s->bandEnergy})
        v->assign(bands, 0.0f);
    s->micRe.assign(static_cast<std::size_t>(micCount), nullptr);
    s->micIm.assign(static_cast<std::size_t>(micCount), nullptr);
    s->micPower.assign(static_cast<std::size_t>(micCount), std::vector<float>(bins, 0.0f));
    s->micBandEnergy.assign(static_cast<std::size_t>(micCount), std::vector<float>(bands, 0.0f));
    for (auto* v :
         {&s->crossRe1, &s->crossIm1, &s->crossMag1, &s->crossRe2, &s->crossIm2, &s->crossMag2})
        v->assign(bins, 0.0f);
    for (auto* v : {&s->intensityX, &s->intensityY, &s->intensityZ})
        v->assign(static_cast<std::size_t>(lowBinCount), 0.0f);

    const int arrangement = spac_tables::axis_weights_arrangement(tuning);
    s->axisWeights.reserve(static_cast<std::size_t>(planeCount) * micCount * bandCount);
    for (int p = 0; p < planeCount; ++p)
        for (int m = 0; m < micCount; ++m)
            for (int b = 0; b < bandCount; ++b)
                s->axisWeights.push_back(spac_tables::kAxisWeights[arrangement][p][m][b]);
    *out = s;
    return 0;
}

void spac_analysis_free(SpacAnalysisState* state) {
    delete state;
}

int spac_analysis_process(SpacAnalysisState* s, SourceDirections* out, const SpacArrayModel* model,
                          const Spectrum* micSpectra) {
    if (!shapes_fit(s, out, model, micSpectra)) return -1;
    take_spectra(s, micSpectra);
    measure_energies(s, model);
    estimate_directions(s, out, model);

    const int bands = s->bandCount;
    for (int b = 0; b < bands; ++b) {
        out->energy[b] = s->bandEnergy[b];
        for (int m = 0; m < s->micCount; ++m) out->channelEnergy[m][b] = s->micBandEnergy[m][b];
    }
    for (int b = 0; b < bands; ++b) {
        const float r1 = energy_vector_ratio(s, out, b);
        if (b < model->firstDelayBand) {
            s->coherenceRatio[b] = 1.0f;
        } else if (b < bands - 1) {
            update_coherence_ratio(s, model, b, search_band_delays(s, out, model, b));
        }
        if (b < bands - 1)
            out->value[b] = std::clamp(std::min(r1, s->coherenceRatio[b]), kMinRatio, kMaxRatio);
    }
    copy_last_band_delays(out, bands);
    if (bands >= 2) out->value[bands - 1] = out->value[bands - 2];
    return 0;
}

int spac_estimate_delays(SpacAnalysisState* s, SourceDirections* meta, const SpacArrayModel* model,
                         const Spectrum* micSpectra) {
    if (!shapes_fit(s, meta, model, micSpectra)) return -1;
    take_spectra(s, micSpectra);
    measure_energies(s, model);
    for (int b = 0; b < s->bandCount; ++b) meta->energy[b] = s->bandEnergy[b];
    for (int b = model->firstDelayBand; b < s->bandCount - 1; ++b)
        search_band_delays(s, meta, model, b);
    copy_last_band_delays(meta, s->bandCount);
    return 0;
}

}  // namespace vrprocessor

#include "vrprocessor/spac/spac_synthesis.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/loudspeaker_panner.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_ratio.h"
#include "vrprocessor/spac/triangle_lookup.h"
#include "vrprocessor/tables/spac_synthesis_tables.h"
#include "vrprocessor/tables/spac_tuning_tables.h"

namespace vrprocessor {
namespace {

// Keeps the normalisation of an all-zero gain set finite (the smallest normal float).
constexpr double kTiny = 1.17549435e-35;
// A smoothed gain below this share of the band's largest (-100 dB) counts as zero.
constexpr float kNegligibleGain = 1e-5f;
// Grid look-up: half a step added, then scaled to steps of 2 degrees (azimuth) and 5 degrees
// (elevation); the constants are those the grid was made with.
constexpr float kHalfAzimuthStep = 0.017451547f;
constexpr float kAzimuthStepsPerRad = 28.647888f;
constexpr float kHalfElevationStep = 0.043631487f;
constexpr float kElevationStepsPerRad = 11.459156f;
constexpr float kTwoPiF = 6.2831855f;
constexpr float kHalfPiF = 1.5707964f;
constexpr int kGridColumns = 180;
// Transient detector: the peak follower falls by about 0.9 dB a block, the slow average follows
// it with a time constant of about 50 blocks.
constexpr float kPeakDecay = 0.8145f;
constexpr float kSlowKeep = 0.9801f;
constexpr float kSlowTake = 0.0199f;
constexpr float kTransientFloor = 1e-20f;
// Headphones route every transient (scale 16, cap 1); loudspeakers keep at most 80 % of each
// diffuse bin and move the rest to the nearest loudspeaker, transient or not.
constexpr float kGridTransientScale = 16.0f;
constexpr float kGridTransientCap = 1.0f;
constexpr float kPannerTransientScale = 4.0f;
constexpr float kPannerTransientCap = 0.8f;
// A loudspeaker this close to the horizon counts as on it.
constexpr float kHorizontalToleranceDeg = 1.0f;

int band_first_bin(const SpacArrayModel* model, int band) {
    return band == 0 ? 0 : model->bandEdge[band - 1] + 1;
}

bool shapes_fit(const SpacSynthesisState* s, const SourceDirections* meta, const SpacArrayModel* m,
                const Spectrum* micSpectra, const float* newWeight, const float* oldWeight,
                const Spectrum* directionSpectra, const Spectrum* diffuseSpectra,
                const int32_t* diffuseTarget) {
    if (!s || !meta || !m || !micSpectra || !newWeight || !oldWeight || !directionSpectra ||
        !diffuseSpectra || !diffuseTarget || !m->micPanner)
        return false;
    if (m->bandCount != s->bandCount || m->micCount != s->micCount || meta->count < s->bandCount)
        return false;
    for (int d : s->diffuseMic)
        if (d < 0 || d >= s->micCount) return false;
    const int lastBin = m->bandEdge[s->bandCount - 1];
    return lastBin < s->binCount && !m->delayCos.empty() &&
           lastBin < static_cast<int>(m->delayCos[0].size());
}

// The arguments fit and the outputs have their gains (the grid, or a panner).
bool can_render(const SpacSynthesisState* s, const SourceDirections* meta, const SpacArrayModel* m,
                const Spectrum* micSpectra, const float* newWeight, const float* oldWeight,
                const Spectrum* directionSpectra, const Spectrum* diffuseSpectra,
                const int32_t* diffuseTarget) {
    return shapes_fit(s, meta, m, micSpectra, newWeight, oldWeight, directionSpectra,
                      diffuseSpectra, diffuseTarget) &&
           (s->useGrid || s->panner);
}

// A delay index as the tables hold it; anything else counts as no delay.
int delay_index(int32_t d, const SpacArrayModel* m) {
    return d >= 0 && d < m->delayCount ? d : kSpacZeroDelayIndex;
}

// The beam of the band's microphone triangle into directRe/directIm.
void beamform_band(SpacSynthesisState* s, const SourceDirections* meta, const SpacArrayModel* m,
                   int band, int first, int last) {
    float g[3];
    int mic[3];
    triangle_lookup_query(m->micPanner, rad_to_deg(meta->azimuth[band]),
                          rad_to_deg(meta->elevation[band]), g, mic);
    const float* rRe = s->micRe[mic[0]];
    const float* rIm = s->micIm[mic[0]];
    const float* aRe = s->micRe[mic[1]];
    const float* aIm = s->micIm[mic[1]];
    const float* bRe = s->micRe[mic[2]];
    const float* bIm = s->micIm[mic[2]];
    float* outRe = s->directRe.data();
    float* outIm = s->directIm.data();
    const bool aligned = band >= m->firstDelayBand && band != s->bandCount - 1;
    if (!aligned) {
        for (int k = first; k <= last; ++k) {
            outRe[k] = g[0] * rRe[k] + g[1] * aRe[k] + g[2] * bRe[k];
            outIm[k] = g[0] * rIm[k] + g[1] * aIm[k] + g[2] * bIm[k];
        }
        return;
    }
    // Each of the two other microphones is turned by its delay so that the three add in phase.
    const float* ca = m->delayCos[delay_index(meta->delayA[band], m)].data();
    const float* sa = m->delaySin[delay_index(meta->delayA[band], m)].data();
    const float* cb = m->delayCos[delay_index(meta->delayB[band], m)].data();
    const float* sb = m->delaySin[delay_index(meta->delayB[band], m)].data();
    for (int k = first; k <= last; ++k) {
        const float xaRe = aRe[k] * ca[k] - aIm[k] * sa[k];
        const float xaIm = aRe[k] * sa[k] + aIm[k] * ca[k];
        const float xbRe = bRe[k] * cb[k] - bIm[k] * sb[k];
        const float xbIm = bRe[k] * sb[k] + bIm[k] * cb[k];
        outRe[k] = g[0] * rRe[k] + g[1] * xaRe + g[2] * xbRe;
        outIm[k] = g[0] * rIm[k] + g[1] * xaIm + g[2] * xbIm;
    }
}

void index_grid_by_cell(SpacSynthesisState* s) {
    const int n = s->directionCount;
    for (int d = 0; d < n; ++d)
        for (int cell = 0; cell < kSpacGridCells; ++cell)
            s->gainByCell[static_cast<std::size_t>(cell) * n + d] = s->gainGrid[d][cell];
    s->gainByCellReady = true;
}

// Raw panning gains of every output direction for the band's rotated direction.
void raw_gains(SpacSynthesisState* s, const SourceDirections* meta, int band) {
    float* gains = s->gainScratch.data();
    if (s->useGrid) {
        const int cell = spac_grid_cell(meta->rotatedAzimuth[band], meta->rotatedElevation[band]);
        const float* byCell =
            s->gainByCell.data() + static_cast<std::size_t>(cell) * s->directionCount;
        std::copy_n(byCell, s->directionCount, gains);
        return;
    }
    const float elevation = s->horizontalOnly ? 0.0f : rad_to_deg(meta->rotatedElevation[band]);
    loudspeaker_panner_gains(s->panner, rad_to_deg(meta->rotatedAzimuth[band]), elevation, gains);
}

// Smooths the band's gains and normalises them: a p-norm in the low bands (p close to 1 at the
// bottom, where the outputs add coherently, rising towards 2), the energy norm above.
void smooth_and_normalise(SpacSynthesisState* s, int band, float newWeight, float oldWeight) {
    float* smoothed = s->smoothedGains[band].data();
    const float* gains = s->gainScratch.data();
    const int n = s->directionCount;
    float largest = 0.0f;
    for (int d = 0; d < n; ++d) {
        smoothed[d] = smoothed[d] * oldWeight + gains[d] * newWeight;
        largest = std::max(largest, smoothed[d]);
    }
    // The gains of directions the sound has left decay by a few percent a block and would stay
    // above zero for many seconds, keeping every direction's filters busy; far below the loudest
    // they are inaudible and end here (which also keeps them from turning denormal).
    const float negligible = kNegligibleGain * largest;
    for (int d = 0; d < n; ++d)
        if (smoothed[d] < negligible) smoothed[d] = 0.0f;
    double sum = 0.0;
    float norm;
    if (band < s->normBandCount) {
        // Single-precision powers: the gains are single precision already, and the double
        // power of every direction in every band was a large share of the block's work.
        const float p = static_cast<float>(s->normExponent[band]);
        for (int d = 0; d < n; ++d)
            if (smoothed[d] > 0.0f) sum += static_cast<double>(std::pow(smoothed[d], p));
        norm = static_cast<float>(std::pow(sum + kTiny, static_cast<double>(s->normInverse[band])));
    } else {
        for (int d = 0; d < n; ++d) sum += static_cast<double>(smoothed[d]) * smoothed[d];
        norm = static_cast<float>(std::sqrt(sum + kTiny));
    }
    for (int d = 0; d < n; ++d) s->normalisedGains[d][band] = smoothed[d] / norm;
}

// out = gain x in, for n bins of a spectrum (real and imaginary parts).
VEK_VECTOR_CLONES void scale_bins(const float* __restrict re, const float* __restrict im,
                                  float gain, float* __restrict outRe, float* __restrict outIm,
                                  int n) {
    for (int k = 0; k < n; ++k) {
        outRe[k] = gain * re[k];
        outIm[k] = gain * im[k];
    }
}

// The transient detector of one diffuse channel: a decaying peak and a slow average of it per
// bin. With a target, the share v of each bin that jumps above its slow average moves there.
// Written without branches so that it runs on vectors.
VEK_VECTOR_CLONES void follow_transients(float* __restrict peak, float* __restrict slow,
                                         const float* __restrict dRe, const float* __restrict dIm,
                                         int bins) {
    for (int k = 0; k < bins; ++k) {
        const float power = dRe[k] * dRe[k] + dIm[k] * dIm[k];
        const float decayed = kPeakDecay * peak[k];
        const float p = decayed > power ? decayed : power;
        const float average = kSlowKeep * slow[k] + kSlowTake * p;
        peak[k] = p;
        slow[k] = average < p ? average : p;
    }
}

VEK_VECTOR_CLONES void move_transients(const float* __restrict peak, const float* __restrict slow,
                                       float* __restrict dRe, float* __restrict dIm,
                                       float* __restrict tRe, float* __restrict tIm, int bins,
                                       float scale, float cap) {
    for (int k = 0; k < bins; ++k) {
        const float steady = scale * slow[k] / (peak[k] + kTransientFloor);
        const float v = 1.0f - (steady < cap ? steady : cap);
        const float movedRe = v * dRe[k];
        const float movedIm = v * dIm[k];
        dRe[k] -= movedRe;
        dIm[k] -= movedIm;
        tRe[k] += movedRe;
        tIm[k] += movedIm;
    }
}

// Moves the transient part of every diffuse bin into the output that takes the channel's
// transients. A stationary bin keeps its slow average near its peak, so nothing moves on
// headphones; with the loudspeaker settings at least 1 - cap moves.
// destinations[c] is the spectrum channel c's transients move into, null where they stay.
void route_transients(SpacSynthesisState* s, Spectrum* const* destinations,
                      Spectrum* diffuseSpectra, int bins) {
    for (int c = 0; c < s->diffuseCount; ++c) {
        float* peak = s->transientPeak[c].data();
        float* slow = s->transientSlow[c].data();
        follow_transients(peak, slow, diffuseSpectra[c].re, diffuseSpectra[c].im, bins);
        if (destinations[c])
            move_transients(peak, slow, diffuseSpectra[c].re, diffuseSpectra[c].im,
                            destinations[c]->re, destinations[c]->im, bins, s->transientScale,
                            s->transientCap);
    }
}

bool routed(const SpacSynthesisState* s, int32_t target) {
    return target >= 0 && target < s->directionCount;
}

// Every band of the block: the beam, its smoothed gains, and the direct and diffuse streams.
// With directionSpectra the direct stream is written per output direction, else its gains go
// to directionGains.
void synthesise_bands(SpacSynthesisState* s, const SourceDirections* meta,
                      const SpacArrayModel* model, const Spectrum* micSpectra,
                      const float* newWeight, const float* oldWeight, Spectrum* directionSpectra,
                      Spectrum* diffuseSpectra) {
    if (s->useGrid && !s->gainByCellReady) index_grid_by_cell(s);
    for (int m = 0; m < s->micCount; ++m) {
        s->micRe[m] = micSpectra[m].re;
        s->micIm[m] = micSpectra[m].im;
    }
    for (int o = 0; o < s->bandCount; ++o) {
        const int first = band_first_bin(model, o);
        const int last = model->bandEdge[o];
        beamform_band(s, meta, model, o, first, last);
        raw_gains(s, meta, o);
        smooth_and_normalise(s, o, newWeight[o], oldWeight[o]);

        const float r = spac_ratio_share(meta->value[o]);
        const float gd = std::sqrt(r) * s->directGain[o] * s->bandGain[o] * s->balance;
        const float gf = std::sqrt(1.0f - r) * s->diffuseScale * s->diffuseGain[o] *
                         s->bandGain[o] * (2.0f - s->balance);
        const int n = last - first + 1;
        for (int d = 0; d < s->directionCount; ++d) {
            const float g = gd * s->normalisedGains[d][o];
            if (directionSpectra)
                scale_bins(s->directRe.data() + first, s->directIm.data() + first, g,
                           directionSpectra[d].re + first, directionSpectra[d].im + first, n);
            else
                s->directionGains[static_cast<std::size_t>(d) * s->bandCount + o] = g;
        }
        for (int c = 0; c < s->diffuseCount; ++c)
            scale_bins(s->micRe[s->diffuseMic[c]] + first, s->micIm[s->diffuseMic[c]] + first, gf,
                       diffuseSpectra[c].re + first, diffuseSpectra[c].im + first, n);
    }
}

}  // namespace

int spac_synthesis_create(SpacSynthesisState** out, int directionCount, int diffuseCount,
                          int micCount, int bandCount, int normBandCount, int binCount, bool useEq,
                          bool useGrid, int tuning) {
    *out = nullptr;
    if (directionCount < 1 || diffuseCount < 1 || micCount < 1 || micCount > kSpacMaxMics ||
        bandCount < 1 || bandCount > spac_tuning::kBands || normBandCount < 0 ||
        normBandCount > spac_synthesis_tables::kNormBands || normBandCount > bandCount ||
        binCount < 2)
        return -1;
    auto* s = new (std::nothrow) SpacSynthesisState;
    if (!s) return -1;
    try {
        s->directionCount = directionCount;
        s->diffuseCount = diffuseCount;
        s->micCount = micCount;
        s->bandCount = bandCount;
        s->normBandCount = normBandCount;
        s->binCount = binCount;
        s->diffuseScale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(diffuseCount)));
        s->micRe.assign(micCount, nullptr);
        s->micIm.assign(micCount, nullptr);
        s->smoothedGains.assign(bandCount, std::vector<float>(directionCount, 0.0f));
        s->gainScratch.assign(directionCount, 0.0f);
        s->normalisedGains.assign(directionCount, std::vector<float>(bandCount, 0.0f));
        s->directRe.assign(binCount, 0.0f);
        s->directionGains.assign(static_cast<std::size_t>(directionCount) * bandCount, 0.0f);
        s->directIm.assign(binCount, 0.0f);

        const float* eq = useEq ? spac_tuning::equaliser_for_tuning(tuning) : nullptr;
        for (int b = 0; b < bandCount; ++b) {
            const float e = eq ? eq[b] : 1.0f;
            s->directGain.push_back(spac_tuning::kDirectGain[b] * e);
            s->diffuseGain.push_back(spac_tuning::kDiffuseGain[b] * e);
            s->bandEq.push_back(e);
        }
        s->bandGain.assign(bandCount, 1.0f);
        s->normExponent.assign(spac_synthesis_tables::kNormExponent,
                               spac_synthesis_tables::kNormExponent + normBandCount);
        s->normInverse.assign(spac_synthesis_tables::kNormInverse,
                              spac_synthesis_tables::kNormInverse + normBandCount);

        s->useGrid = useGrid;
        if (useGrid) {
            s->gridCells = kSpacGridCells;
            s->gainGridData.assign(static_cast<std::size_t>(directionCount) * kSpacGridCells, 0.0f);
            for (int d = 0; d < directionCount; ++d)
                s->gainGrid.push_back(s->gainGridData.data() +
                                      static_cast<std::size_t>(d) * kSpacGridCells);
            s->gainByCell.assign(s->gainGridData.size(), 0.0f);
        }
        s->transientScale = useGrid ? kGridTransientScale : kPannerTransientScale;
        s->transientCap = useGrid ? kGridTransientCap : kPannerTransientCap;
        for (int c = 0; c < diffuseCount; ++c) s->diffuseMic.push_back(c % micCount);
        s->transientDestinations.assign(diffuseCount, nullptr);
        s->transientPeak.assign(diffuseCount, std::vector<float>(binCount, 0.0f));
        s->transientSlow.assign(diffuseCount, std::vector<float>(binCount, 0.0f));
    } catch (const std::bad_alloc&) {
        delete s;
        return -1;
    }
    *out = s;
    return 0;
}

void spac_synthesis_free(SpacSynthesisState* state) {
    delete state;
}

void spac_synthesis_grid_changed(SpacSynthesisState* s) {
    if (s) s->gainByCellReady = false;
}

int spac_synthesis_create_panner(SpacSynthesisState* s, const SpacArrayModel* model) {
    if (!s || !model || model->directionCount != s->directionCount) return 1;
    spac_synthesis_free_panner(s);
    std::vector<float> azimuthDeg(static_cast<std::size_t>(s->directionCount));
    std::vector<float> elevationDeg(static_cast<std::size_t>(s->directionCount));
    bool horizontal = true;
    for (int i = 0; i < s->directionCount; ++i) {
        azimuthDeg[i] = rad_to_deg(model->directionAzimuth[i]);
        elevationDeg[i] = rad_to_deg(model->directionElevation[i]);
        horizontal = horizontal && std::fabs(elevationDeg[i]) <= kHorizontalToleranceDeg;
    }
    loudspeaker_panner_create(&s->panner, azimuthDeg.data(), elevationDeg.data(), s->directionCount,
                              1);
    s->horizontalOnly = horizontal;
    return s->panner ? 0 : 1;
}

void spac_synthesis_free_panner(SpacSynthesisState* s) {
    if (!s) return;
    loudspeaker_panner_free(s->panner);
    s->panner = nullptr;
}

int spac_grid_cell(float azimuth, float elevation) {
    if (!std::isfinite(azimuth) || !std::isfinite(elevation)) return 0;
    const float a = azimuth < 0.0f ? azimuth + kTwoPiF : azimuth;
    // Both products stay far inside int for any finite direction the grid can hold; those
    // outside it are refused before the conversion.
    const float columnSteps = (a + kHalfAzimuthStep) * kAzimuthStepsPerRad;
    const float rowSteps = (elevation + kHalfPiF + kHalfElevationStep) * kElevationStepsPerRad;
    if (!(columnSteps >= 0.0f && columnSteps < 1e6f && rowSteps >= 0.0f && rowSteps < 1e6f))
        return 0;
    int column = static_cast<int>(columnSteps);
    if (column == kGridColumns) column = 0;
    const int cell = column + kGridColumns * static_cast<int>(rowSteps);
    return cell >= 0 && cell < kSpacGridCells ? cell : 0;
}

int spac_synthesis_process(SpacSynthesisState* s, const SourceDirections* meta,
                           const SpacArrayModel* model, const Spectrum* micSpectra,
                           const float* newWeight, const float* oldWeight,
                           Spectrum* directionSpectra, Spectrum* diffuseSpectra,
                           const int32_t* diffuseTarget) {
    if (!can_render(s, meta, model, micSpectra, newWeight, oldWeight, directionSpectra,
                    diffuseSpectra, diffuseTarget))
        return -1;
    synthesise_bands(s, meta, model, micSpectra, newWeight, oldWeight, directionSpectra,
                     diffuseSpectra);
    for (int c = 0; c < s->diffuseCount; ++c)
        s->transientDestinations[c] =
            routed(s, diffuseTarget[c]) ? &directionSpectra[diffuseTarget[c]] : nullptr;
    route_transients(s, s->transientDestinations.data(), diffuseSpectra,
                     model->bandEdge[s->bandCount - 1] + 1);
    return 0;
}

int spac_synthesis_process_bands(SpacSynthesisState* s, const SourceDirections* meta,
                                 const SpacArrayModel* model, const Spectrum* micSpectra,
                                 const float* newWeight, const float* oldWeight,
                                 Spectrum* diffuseSpectra, Spectrum* transientSpectra,
                                 const int32_t* diffuseTarget) {
    // transientSpectra stands in for the direction spectra in the checks: both are non-null
    // spectra the block writes.
    if (!can_render(s, meta, model, micSpectra, newWeight, oldWeight, transientSpectra,
                    diffuseSpectra, diffuseTarget))
        return -1;
    synthesise_bands(s, meta, model, micSpectra, newWeight, oldWeight, nullptr, diffuseSpectra);
    const int bins = model->bandEdge[s->bandCount - 1] + 1;
    for (int c = 0; c < s->diffuseCount; ++c) {
        std::fill_n(transientSpectra[c].re, bins, 0.0f);
        std::fill_n(transientSpectra[c].im, bins, 0.0f);
        s->transientDestinations[c] = routed(s, diffuseTarget[c]) ? &transientSpectra[c] : nullptr;
    }
    route_transients(s, s->transientDestinations.data(), diffuseSpectra, bins);
    return 0;
}

}  // namespace vrprocessor

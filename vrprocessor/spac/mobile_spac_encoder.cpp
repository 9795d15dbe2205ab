/*
 * Builds, describes and releases the state that the per-block analysis runs on. Creation looks the
 * device up, derives pair spacings and lag counts from its row, allocates every buffer, and only
 * then fills the window and the phasor tables and hands the encoder out. The analysis reads those
 * tables instead of computing sines and cosines per bin. The remaining queries derive band
 * frequencies, equaliser gains and microphone geometry from the same device row and band edges
 * without changing the encoder.
 */
#include "vrprocessor/spac/mobile_spac_encoder.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/mixfft.h"
#include "vrprocessor/tables/mobile_spac_devices.h"

namespace vrprocessor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.0f;
// The window rises over 960 samples after 32 zeros and is flat for the last 32 of each half.
constexpr int kWindowLead = 32;
constexpr int kWindowRise = 960;

// Fills both halves from one rise, the second mirrored. The squares of w[n] and w[n + 1024] add up
// to 1: their sine arguments sum to a quarter turn on the slope, and the 32 zeros face the 32
// ones.
void fill_window(float* w) {
    for (int n = 0; n < kMobileBlock; ++n) {
        float v = 1.0f;
        if (n < kWindowLead)
            v = 0.0f;
        else if (n < kWindowLead + kWindowRise)
            v = static_cast<float>(std::sin((n - kWindowLead + 0.5) * kPi / (2 * kWindowRise)));
        w[n] = v;
        w[kMobileFft - 1 - n] = v;
    }
}

// Unit phasor turned backwards by cycles / 2048 of a full turn: 512 cycles give -j.
void phasor(double cycles, float* re, float* im) {
    const double a = -2.0 * kPi * cycles / kMobileFft;
    *re = static_cast<float>(std::cos(a));
    *im = static_cast<float>(std::sin(a));
}

// Edge 32 counts as bin 1024 for the band layout seen by the renderers.
float upper_edge(const int* edges, int b) {
    return b + 1 == kMobileBands ? static_cast<float>(kMobileBlock)
                                 : static_cast<float>(edges[b + 1]);
}

}  // namespace

int mobile_spac_encoder_create(MobileSpacEncoder** out, const char* deviceName) {
    *out = nullptr;
    const int index = mobile_spac_device_index(deviceName);
    const MobileSpacDevice* d = mobile_spac_device(index);
    // Index 0 has no row: with spacing 0 every lag range collapses and the diffuse coherence
    // divides by zero, so no encoder is made for it.
    if (!d) return 0;
    // The empty braces null every pointer, which the clean-up after a partial allocation depends
    // on.
    MobileSpacEncoder* e = new (std::nothrow) MobileSpacEncoder{};
    if (!e) return 0;
    e->deviceIndex = index;
    e->device = d;
    e->edges = mobile_spac_band_edges(d->bandTableRow);
    // The analysis converts spacing to lags in whole samples. With half-sample steps, a doubled
    // spacing makes the same formula count half samples: 0.1 m gives a range of 13 steps, 0.2 m
    // gives 27.
    const float doubling = d->lagScale == 0.5f ? 2.0f : 1.0f;
    e->spacing = d->spacing * doubling;
    e->spacing2 = d->micCount == 4 ? d->spacing2 * doubling : 0.0f;
    // The front-back search runs from -fineLags to fineLags and picks its table row by magnitude,
    // hence fineLags + 1 rows below. The 15 must agree with kFineWeightedLags in the analysis,
    // whose score array is sized by it.
    e->fineLags = d->fineLagRange + 15;

    bool ok = true;
    // Zeroed history stands for silence before the first block. Once ok is false, later
    // allocations are skipped and their pointers stay null.
    for (float*& h : e->history)
        ok = ok && (h = new (std::nothrow) float[kMobileBlock]()) != nullptr;
    const int fineRows = e->fineLags + 1;
    ok = ok && (e->window = new (std::nothrow) float[kMobileFft]) != nullptr &&
         (e->stepRe = new (std::nothrow) float[kMobileBlock]) != nullptr &&
         (e->stepIm = new (std::nothrow) float[kMobileBlock]) != nullptr &&
         (e->fineRe = new (std::nothrow) float[fineRows * kMobileFineBins]) != nullptr &&
         (e->fineIm = new (std::nothrow) float[fineRows * kMobileFineBins]) != nullptr &&
         (e->plan = mixfft_plan_create(kMobileFft, -1)) != nullptr &&
         (e->scratch = new (std::nothrow) float[kMobileScratchFloats]) != nullptr &&
         (e->lagRe = new (std::nothrow) float[kMobileLagTableLags * kMobileLagTableBins]()) !=
             nullptr &&
         (e->lagIm = new (std::nothrow) float[kMobileLagTableLags * kMobileLagTableBins]()) !=
             nullptr;
    if (!ok) {
        std::fputs("Unable to create SPAC encoder data\n", stderr);
        mobile_spac_encoder_free(e);
        return 0;
    }
    fill_window(e->window);
    for (int k = 0; k < kMobileBlock; ++k) phasor(k * d->lagScale, &e->stepRe[k], &e->stepIm[k]);
    // Row r is a delay of r quarter samples, so row 4 is one whole sample. Negative lags need no
    // rows, since the analysis flips the sign of the imaginary part.
    for (int r = 0; r < fineRows; ++r)
        for (int k = 0; k < kMobileFineBins; ++k)
            phasor(k * r / 4.0, &e->fineRe[r * kMobileFineBins + k],
                   &e->fineIm[r * kMobileFineBins + k]);
    // Starts at bin 1; column 0 keeps the zeros from its allocation.
    for (int lag = 0; lag < kMobileLagTableLags; ++lag)
        for (int k = 1; k < kMobileLagTableBins; ++k)
            phasor(static_cast<double>(k) * lag * d->lagScale,
                   &e->lagRe[lag * kMobileLagTableBins + k],
                   &e->lagIm[lag * kMobileLagTableBins + k]);
    *out = e;
    return 1;
}

// The device row and the band edges are borrowed from the tables and are not released here.
void mobile_spac_encoder_free(MobileSpacEncoder* e) {
    if (!e) return;
    for (float* h : e->history) delete[] h;
    delete[] e->window;
    delete[] e->stepRe;
    delete[] e->stepIm;
    delete[] e->lagRe;
    delete[] e->lagIm;
    delete[] e->fineRe;
    delete[] e->fineIm;
    mixfft_plan_free(e->plan);
    delete[] e->scratch;
    delete e;
}

// Half a bin below the upper edge: an edge of 10 gives 9.5 / 2048 x 48000, about 222.7 Hz.
int mobile_spac_encoder_band_frequencies(const MobileSpacEncoder* e, float* out, int count) {
    if (!e || !out || count != kMobileBands) return -1;
    for (int b = 0; b < kMobileBands; ++b)
        out[b] = (upper_edge(e->edges, b) - 0.5f) / kMobileFft * kRate;
    return 0;
}

// The sum is taken in float, so edges 9 and 10 give bin 9.5, not 9.
int mobile_spac_encoder_band_centres(const MobileSpacEncoder* e, float* out, int count) {
    if (!e || !out || count != kMobileBands) return -1;
    for (int b = 0; b < kMobileBands; ++b)
        out[b] = (e->edges[b] + upper_edge(e->edges, b)) / 2.0f / kMobileFft * kRate;
    return 0;
}

int mobile_spac_encoder_band_equaliser(const MobileSpacEncoder* e, float* out,
                                       const float* frequency, int count) {
    if (!e || !out || !frequency || count != kMobileBands) return -1;
    for (int b = 0; b < kMobileBands; ++b)
        out[b] = static_cast<float>(band_interpolate(kMobileEqualiserCentres, e->device->equaliser,
                                                     kMobileEqualiserBands, frequency[b]));
    return 0;
}

// A count of 0 succeeds and writes nothing, but the three arrays must still be non-null.
int mobile_spac_encoder_channel_geometry(const MobileSpacEncoder* e, float* azimuth,
                                         float* elevation, float* distance, int count) {
    if (!e || count < 0 || count > e->device->micCount || !azimuth || !elevation || !distance)
        return -1;
    for (int i = 0; i < count; ++i) {
        azimuth[i] = e->device->channelAzimuth[i];
        elevation[i] = e->device->channelElevation[i];
        distance[i] = e->device->channelDistance[i];
    }
    return 0;
}

}  // namespace vrprocessor

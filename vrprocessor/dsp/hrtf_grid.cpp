/*
 * Resamples a stored direction table to a renderer's bin frequencies once, then answers direction
 * queries by bilinear interpolation. hrtf_grid_create fills magnitudes and delays; each query goes
 * through hrtf_grid_locate for the four surrounding grid points, blends the magnitudes for each
 * ear and turns the blended delay into opposite phases. The single-bin and all-bin lookups must
 * keep the same interpolation rule, since they promise the same values, and hrtf_grid_cues is
 * derived from the single-bin one. Queries only read the grid.
 */
#include "vrprocessor/dsp/hrtf_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/tables/critical_bands.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor {
namespace {

constexpr float kAzimuthStepDeg = 4.0f;
constexpr float kElevationStepDeg = 5.0f;
// A negative azimuth is moved up by this, not by 360, so that it stays below 360 and on the
// last cell (89 to 0) after rounding.
constexpr float kNegativeAzimuthWrapDeg = 359.9999f;
constexpr int kGridPoints = kHrtfGridAzimuths * kHrtfGridElevations;
constexpr int kLastAzimuth = kHrtfGridAzimuths - 1;
constexpr int kLastElevation = kHrtfGridElevations - 1;
// The stored delay plane is milliseconds; the renderers widen it by 30 %.
constexpr float kDelayScale = 1.3f / 1000.0f;

static_assert(stored::kLcGridAzimuths == kHrtfGridAzimuths &&
                  stored::kLcGridElevations == kHrtfGridElevations,
              "the stored table and the grid share their layout");

// Elevation varies fastest: point(2, 5) is 2 * 37 + 5 = 79. The stored planes are indexed with the
// same number, so this order cannot change on its own.
int point(int a, int e) {
    return a * kHrtfGridElevations + e;
}

// The azimuth index of the right ear for a left-ear index: the mirrored direction.
int mirrored(int a) {
    // Index 0 is its own mirror; without the special case it would give 90, one past the last
    // azimuth. Index 1 (4 degrees) gives 89 (356 degrees).
    return a == 0 ? 0 : kHrtfGridAzimuths - a;
}

// Planes lie one after another, kLcGridPlanePoints floats apart. p is a critical band index, or
// kLcGridDelayPlane for the delays.
const float* stored_plane(int p) {
    return stored::kLcDirectionTable + static_cast<std::size_t>(p) * stored::kLcGridPlanePoints;
}

}  // namespace

HrtfGridPosition hrtf_grid_locate(float azimuthRad, float elevationRad) {
    // std::fmod keeps the sign of its argument, so the result lies between -360 and 360 and a
    // single addition below is enough to make it non-negative.
    float a = std::isfinite(azimuthRad) ? std::fmod(rad_to_deg(azimuthRad), 360.0f) : 0.0f;
    if (a < 0.0f) a += kNegativeAzimuthWrapDeg;
    // Only reachable through rounding, but an index must never leave the grid.
    a = std::clamp(a, 0.0f, 360.0f);
    float e = std::isfinite(elevationRad) ? rad_to_deg(elevationRad) : 0.0f;
    e = std::clamp(e, -90.0f, 90.0f);

    HrtfGridPosition pos;
    // 10 degrees gives ai = 2.5, so a0 = 2, a1 = 3 and fa = 0.5. 358 degrees gives 89.5, so a0 =
    // 89 and a1 = 0, which interpolates across the 360 degree seam.
    const float ai = a / kAzimuthStepDeg;
    pos.a0 = std::min(static_cast<int>(ai), kLastAzimuth);
    pos.a1 = pos.a0 + 1 == kHrtfGridAzimuths ? 0 : pos.a0 + 1;
    pos.fa = std::clamp(ai - static_cast<float>(pos.a0), 0.0f, 1.0f);
    // Shifted so that -90 degrees is row 0. 12 degrees gives 20.4: rows 20 and 21 with fe = 0.4.
    // At 90 degrees both rows are 36 and fe is 0.
    const float ei = (e + 90.0f) / kElevationStepDeg;
    pos.e0 = std::min(static_cast<int>(ei), kLastElevation);
    pos.e1 = std::min(pos.e0 + 1, kLastElevation);
    pos.fe = std::clamp(ei - static_cast<float>(pos.e0), 0.0f, 1.0f);
    return pos;
}

// Also the clean-up of a failed hrtf_grid_create, when some of the arrays may still be null.
void hrtf_grid_free(HrtfGrid* grid) {
    if (!grid) return;
    aligned_free(grid->binFrequencies);
    aligned_free(grid->magnitudes);
    aligned_free(grid->delays);
    delete grid;
}

int hrtf_grid_create(HrtfGrid** out, int bins, const float* binFrequencies) {
    *out = nullptr;
    if (bins < 1 || !binFrequencies) return 1;
    auto* grid = new (std::nothrow) HrtfGrid{};
    if (!grid) return 1;
    grid->bins = bins;
    grid->azimuthStep = kAzimuthStepDeg;
    grid->elevationStep = kElevationStepDeg;
    grid->binFrequencies = aligned_floats(bins);
    grid->magnitudes = aligned_floats(static_cast<long>(kGridPoints) * bins);
    grid->delays = aligned_floats(kGridPoints);
    if (!grid->binFrequencies || !grid->magnitudes || !grid->delays) {
        hrtf_grid_free(grid);
        return 1;
    }
    std::memcpy(grid->binFrequencies, binFrequencies, sizeof(float) * bins);

    const float* delayPlane = stored_plane(stored::kLcGridDelayPlane);
    // Delays do not depend on the bin, so one value per grid point is enough; the bin frequency
    // enters only when a lookup forms the phase.
    for (int g = 0; g < kGridPoints; ++g) grid->delays[g] = delayPlane[g] * kDelayScale;

    for (int m = 0; m < bins; ++m) {
        // Whole hertz; std::trunc keeps a huge or NaN frequency out of integer conversion.
        const double f = std::trunc(static_cast<double>(binFrequencies[m]));
        // These defaults select the first plane alone. They stand for frequencies at or below the
        // first band centre, and for NaN, which fails both comparisons below.
        int lower = 0, upper = 0;
        float t = 0.0f;
        // Testing the top centre first is what bounds the search below: f is then less than the
        // last centre, so upper stops inside the table.
        if (f >= kCriticalBandCentreHz[kCriticalBandCount - 1]) {
            lower = upper = kCriticalBandCount - 1;
        } else if (f > kCriticalBandCentreHz[0]) {
            upper = 1;
            while (f > kCriticalBandCentreHz[upper]) ++upper;
            // A frequency exactly on an inner centre stops with upper on that centre and t = 1, so
            // it takes that plane unmixed.
            lower = upper - 1;
            t = static_cast<float>((f - kCriticalBandCentreHz[lower]) /
                                   (kCriticalBandCentreHz[upper] - kCriticalBandCentreHz[lower]));
        }
        const float* planeLower = stored_plane(lower);
        const float* planeUpper = stored_plane(upper);
        // All bins of one grid point are stored side by side. hrtf_grid_lookup_all relies on this
        // to run through the bins of a point as a plain array, while hrtf_grid_lookup steps by
        // bins between points.
        for (int g = 0; g < kGridPoints; ++g)
            grid->magnitudes[static_cast<std::size_t>(g) * bins + m] =
                (1.0f - t) * planeLower[g] + t * planeUpper[g];
    }
    *out = grid;
    return 0;
}

namespace {

// The bilinear delay at a located direction, seconds x 1.3.
float interpolated_delay(const HrtfGrid* grid, const HrtfGridPosition& p) {
    const float* d = grid->delays;
    // Blends over azimuth within each elevation row first, then between the two rows. The
    // unmirrored position is used for both ears, because the delay is one value for the pair.
    return (p.fa * d[point(p.a1, p.e0)] + (1.0f - p.fa) * d[point(p.a0, p.e0)]) * (1.0f - p.fe) +
           (p.fa * d[point(p.a1, p.e1)] + (1.0f - p.fa) * d[point(p.a0, p.e1)]) * p.fe;
}

}  // namespace

void hrtf_grid_lookup(const HrtfGrid* grid, int bin, float azimuthRad, float elevationRad,
                      float* leftRe, float* leftIm, float* rightRe, float* rightIm) {
    if (!grid || bin < 0 || bin >= grid->bins) {
        *leftRe = *leftIm = *rightRe = *rightIm = 0.0f;
        return;
    }
    const HrtfGridPosition p = hrtf_grid_locate(azimuthRad, elevationRad);
    // A delay of 0.0005 at 1000 Hz gives theta = -pi / 2. The left ear turns by -pi / 2 and the
    // right by +pi / 2, so the ears differ by pi, the full phase of that delay at that frequency.
    const float theta = interpolated_delay(grid, p) * -kPiF * grid->binFrequencies[bin];

    const int bins = grid->bins;
    // Only the azimuth pair is a parameter: elevation rows and weights are shared by both ears.
    auto magnitude = [&](int a0, int a1) {
        const float* m = grid->magnitudes + bin;
        const float m00 = m[static_cast<std::size_t>(point(a0, p.e0)) * bins];
        const float m10 = m[static_cast<std::size_t>(point(a1, p.e0)) * bins];
        const float m01 = m[static_cast<std::size_t>(point(a0, p.e1)) * bins];
        const float m11 = m[static_cast<std::size_t>(point(a1, p.e1)) * bins];
        return ((1.0f - p.fa) * m00 + p.fa * m10) * (1.0f - p.fe) +
               ((1.0f - p.fa) * m01 + p.fa * m11) * p.fe;
    };
    const float left = magnitude(p.a0, p.a1);
    // Each index is mirrored separately, so fa still belongs to the mirror of a1. For 10 degrees,
    // indices 2 and 3 become 88 and 87, and their midpoint is 350 degrees.
    const float right = magnitude(mirrored(p.a0), mirrored(p.a1));
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    *leftRe = left * c;
    *leftIm = left * s;
    *rightRe = right * c;
    *rightIm = -right * s;
}

// The grid must not be null here, and each output array needs room for grid->bins values. The real
// arrays hold plain magnitudes between the first loop and the second.
void hrtf_grid_lookup_all(const HrtfGrid* grid, float azimuthRad, float elevationRad, float* leftRe,
                          float* leftIm, float* rightRe, float* rightIm) {
    const HrtfGridPosition p = hrtf_grid_locate(azimuthRad, elevationRad);
    const int bins = grid->bins;
    const float fa = p.fa, fe = p.fe;
    const std::size_t stride = static_cast<std::size_t>(bins);
    const float* l00 = grid->magnitudes + point(p.a0, p.e0) * stride;
    const float* l10 = grid->magnitudes + point(p.a1, p.e0) * stride;
    const float* l01 = grid->magnitudes + point(p.a0, p.e1) * stride;
    const float* l11 = grid->magnitudes + point(p.a1, p.e1) * stride;
    const float* r00 = grid->magnitudes + point(mirrored(p.a0), p.e0) * stride;
    const float* r10 = grid->magnitudes + point(mirrored(p.a1), p.e0) * stride;
    const float* r01 = grid->magnitudes + point(mirrored(p.a0), p.e1) * stride;
    const float* r11 = grid->magnitudes + point(mirrored(p.a1), p.e1) * stride;
    // Magnitudes first, by the same rule and order as hrtf_grid_lookup.
    for (int k = 0; k < bins; ++k) {
        leftRe[k] = ((1.0f - fa) * l00[k] + fa * l10[k]) * (1.0f - fe) +
                    ((1.0f - fa) * l01[k] + fa * l11[k]) * fe;
        rightRe[k] = ((1.0f - fa) * r00[k] + fa * r10[k]) * (1.0f - fe) +
                     ((1.0f - fa) * r01[k] + fa * r11[k]) * fe;
    }
    // Then the phases: theta is proportional to the bin frequency, so the phasor turns by a fixed
    // step between evenly spaced bins; the step is recomputed only where the spacing changes.
    // Double precision keeps the turned phasor within float rounding of a direct sine and cosine.
    const double scale = static_cast<double>(interpolated_delay(grid, p)) * -kPiFD;
    const float* f = grid->binFrequencies;
    // Bin 0 always exists, since hrtf_grid_create refuses fewer than one bin.
    double c = std::cos(scale * f[0]), s = std::sin(scale * f[0]);
    double stepC = 1.0, stepS = 0.0;
    float spacing = 0.0f;
    for (int k = 0; k < bins; ++k) {
        if (k > 0) {
            const float d = f[k] - f[k - 1];
            // Bins exactly 46.875 Hz apart compute the step once, at k = 1; irregular bins compute
            // it wherever the difference changes, at the cost of a sine and a cosine.
            if (k == 1 || d != spacing) {
                spacing = d;
                stepC = std::cos(scale * d);
                stepS = std::sin(scale * d);
            }
            // Angle addition: (c, s) turns by the step angle. The new cosine waits in a temporary
            // because the sine on the next line still needs the old one.
            const double turned = c * stepC - s * stepS;
            s = c * stepS + s * stepC;
            c = turned;
        }
        const float cf = static_cast<float>(c);
        const float sf = static_cast<float>(s);
        // leftRe still holds the magnitude, so the imaginary part has to be taken before the next
        // line multiplies it by the cosine.
        leftIm[k] = leftRe[k] * sf;
        leftRe[k] *= cf;
        rightIm[k] = -rightRe[k] * sf;
        rightRe[k] *= cf;
    }
}

void hrtf_grid_cues(const HrtfGrid* grid, int bin, float azimuthRad, float elevationRad,
                    float* powers, float* crossRe, float* crossIm) {
    float lRe, lIm, rRe, rIm;
    // With L = l e^(i theta) and R = r e^(-i theta), the powers come out as l^2 and r^2 and the
    // cross term as l r e^(2 i theta). A bin outside the grid makes all of them zero.
    hrtf_grid_lookup(grid, bin, azimuthRad, elevationRad, &lRe, &lIm, &rRe, &rIm);
    powers[0] = lRe * lRe + lIm * lIm;
    powers[1] = rRe * rRe + rIm * rIm;
    *crossRe = lRe * rRe + lIm * rIm;
    *crossIm = lIm * rRe - lRe * rIm;
}

}  // namespace vrprocessor

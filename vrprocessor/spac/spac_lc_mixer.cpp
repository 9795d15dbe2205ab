#include "vrprocessor/spac/spac_lc_mixer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_lc_analysis.h"

namespace vrprocessor {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Diffuse coherence between the ears: a sinc over frequency with its first zero at 550 Hz,
// faded out linearly towards 2700 Hz.
constexpr double kCoherenceZero = 550.0;
constexpr double kCoherenceEnd = 2700.0;
constexpr double kMaxStageGain = 4.0;
constexpr float kMaxEntry = 50.0f;
constexpr double kTiny = 1e-15;
constexpr double kTinier = 1e-20;
constexpr float kHalfPiF = kPiF / 2.0f;

// A listener who only turns about the vertical axis (no pitch or roll, the usual head tracking)
// shifts every direction's azimuth by the yaw and leaves its elevation: the rotation reduces to
// a subtraction, exact where the general path rounds through a matrix and an arc tangent. Not
// taken (false) when a band's elevation reaches past a pole, where turning also moves the
// azimuth half a turn.
bool turn_about_vertical(SourceDirections* d, double yawDeg, double pitchDeg, double rollDeg) {
    if (pitchDeg != 0.0 || rollDeg != 0.0) return false;
    for (int k = 0; k < kSpacLcBands; ++k)
        if (!(std::fabs(d->elevation[k]) < kHalfPiF)) return false;
    // As the general path converts it.
    const float yaw = static_cast<float>(yawDeg / 180.0 * kPiFD);
    for (int k = 0; k < kSpacLcBands; ++k) {
        d->rotatedAzimuth[k] = d->azimuth[k] - yaw;
        d->rotatedElevation[k] = d->elevation[k];
    }
    return true;
}

// The head-related cues of every band of a ring entry at its direction turned by the listener,
// and the entry's share of the ears' target; an entry keeps both while neither its directions
// nor the orientation change. Its statistics are complete before it enters the window and stay
// so while it is there.
void update_cues(const SpacLcMixer* m, double channelScale, SpacLcFrame* f, double yawDeg,
                 double pitchDeg, double rollDeg) {
    const double orientation[3] = {yawDeg, pitchDeg, rollDeg};
    if (f->cuesValid && std::equal(orientation, orientation + 3, f->cueOrientation)) return;
    if (!turn_about_vertical(f->directions, yawDeg, pitchDeg, rollDeg)) {
        float yaw = 0.0f;
        rotate_source_directions_fast(f->directions, yawDeg, pitchDeg, rollDeg, kSpacLcBands, &yaw);
    }
    for (int k = 0; k < kSpacLcBands; ++k) {
        float powers[2];
        hrtf_grid_cues(m->grid, k, f->directions->rotatedAzimuth[k],
                       f->directions->rotatedElevation[k], powers, &f->cueCrossRe[k],
                       &f->cueCrossIm[k]);
        f->cueLeft[k] = powers[0];
        f->cueRight[k] = powers[1];
        // The direct share with the cues, the rest diffuse with the band's coherence, both
        // scaled by the energy of all transport channels.
        const double h = f->directions->value[k];
        const double dg = m->diffuseGainEffective[k];
        const double g = dg * dg * channelScale * f->totalPower[k];
        const double o = (1.0 - h) * g;
        f->targetLeft[k] = powers[0] * g * h + o;
        f->targetRight[k] = powers[1] * g * h + o;
        f->targetCrossRe[k] = f->cueCrossRe[k] * g * h + o * m->coherence[k];
        f->targetCrossIm[k] = f->cueCrossIm[k] * g * h;
    }
    std::copy(orientation, orientation + 3, f->cueOrientation);
    f->cuesValid = true;
}

}  // namespace

int spac_lc_mixer_create(SpacLcMixer** out, const SpacLcConfig* c, const float* diffuseGain) {
    *out = nullptr;
    SpacLcMixer* m = new (std::nothrow) SpacLcMixer{};
    if (!m) return 1;
    if (hrtf_grid_create(&m->grid, kSpacLcBands, c->bandCentre) != 0) {
        delete m;
        return 1;
    }
    m->coherence[0] = 1.0f;
    for (int b = 1; b < kSpacLcBands; ++b) {
        const double f = c->bandCentre[b];
        const double x = kPi * f / kCoherenceZero;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        m->coherence[b] = static_cast<float>(sinc * std::max(0.0, 1.0 - f / kCoherenceEnd));
    }
    float curve[kSpacLcBands];
    band_gain_curve(m->grid, kSpacLcBands, c->bandCentre, curve);
    for (int b = 0; b < kSpacLcBands; ++b) m->diffuseGainEffective[b] = curve[b] * diffuseGain[b];
    *out = m;
    return 0;
}

namespace {

// Rounds to float and clamps to +-kMaxEntry; NaN becomes 0. Written with comparisons only, so the
// band loop below vectorises.
inline float clamp_entry(double v) {
    const double low = v < -kMaxEntry ? -kMaxEntry : v;
    const float high = static_cast<float>(low > kMaxEntry ? kMaxEntry : low);
    return high != high ? 0.0f : high;
}

inline double at_least_zero(double v) {
    return 0.0 < v ? v : 0.0;
}

inline double at_most_stage_gain(double v) {
    return v < kMaxStageGain ? v : kMaxStageGain;
}

// Band k0 + j of the matrix from the sums of entry j of the arrays, for `count` bands. Every step
// is a comparison, select or correctly rounded operation, so the vectorised loop gives exactly the
// values of one band at a time.
VEK_VECTOR_CLONES void solve_bands(const double* ea, const double* eb, const double* crIn,
                                   const double* ciIn, const double* tl, const double* tr,
                                   const double* tqrIn, const double* tqiIn, SpacLcMatrix* mx,
                                   int k0, int count) {
    for (int j = 0; j < count; ++j) {
        // S is the stronger input, U the weaker; each feeds its own ear (input 0 the left).
        const bool s1 = eb[j] > ea[j];
        const double es = (s1 ? eb[j] : ea[j]) + kTiny;
        const double eu = (s1 ? ea[j] : eb[j]) + kTiny;
        const double ts = s1 ? tr[j] : tl[j];
        const double tu = s1 ? tl[j] : tr[j];
        // From here the cross terms read "other ear times conj(own ear)" of S.
        const double cr = crIn[j];
        const double ci = s1 ? ciIn[j] : -ciIn[j];
        const double tqr = tqrIn[j];
        const double tqi = s1 ? tqiIn[j] : -tqiIn[j];
        const double r = std::sqrt(at_least_zero(eu - (ci * ci + cr * cr) / es) / es);
        const double a = std::sqrt(ts / es);
        const double u = (tqi / es) / (a + kTiny);
        const double v = (tqr / es) / (a + kTiny);
        const double b = std::sqrt(at_least_zero(tu / es - (u * u + v * v)));
        const double w = std::sqrt(es);
        const double bn = ci / (w + kTiny);
        const double cn = cr / (w + kTiny);
        const double p = std::sqrt(at_least_zero(eu - (bn * bn + cn * cn)));
        const double e = bn * v - cn * u;
        const double f = cn * v + w * a + bn * u;
        const double g = std::sqrt(e * e + f * f) + kTinier;

        double directRe = a * f / g;
        double directIm = a * e / g;
        double own = b / (1.0 < r ? r : 1.0);
        double crossRe = f / g * v - e / g * u - (own / es) * cr;
        double crossIm = f / g * u + e / g * v - (own / es) * ci;

        const double l1 = at_most_stage_gain(
            std::sqrt(ts / ((directRe * directRe + directIm * directIm) * es + kTinier)));
        directRe *= l1;
        directIm *= l1;
        const double q = crossIm * w + own * bn;
        const double w2 = w * crossRe + own * cn;
        const double l2 =
            at_most_stage_gain(std::sqrt(tu / ((own * p) * (own * p) + q * q + w2 * w2 + kTinier)));
        own *= l2;
        crossRe *= l2;
        crossIm *= l2;

        // [S][S] direct, [other][other] own (real), [other][S] cross, [S][other] nothing.
        const float dRe = clamp_entry(directRe), dIm = clamp_entry(directIm);
        const float oRe = clamp_entry(own);
        const float xRe = clamp_entry(crossRe), xIm = clamp_entry(crossIm);
        const int k = k0 + j;
        mx->re[0][0][k] = s1 ? oRe : dRe;
        mx->im[0][0][k] = s1 ? 0.0f : dIm;
        mx->re[1][1][k] = s1 ? dRe : oRe;
        mx->im[1][1][k] = s1 ? dIm : 0.0f;
        mx->re[1][0][k] = s1 ? 0.0f : xRe;
        mx->im[1][0][k] = s1 ? 0.0f : xIm;
        mx->re[0][1][k] = s1 ? xRe : 0.0f;
        mx->im[0][1][k] = s1 ? xIm : 0.0f;
    }
}

}  // namespace

void spac_lc_solve_band(double ea, double eb, double cr, double ci, double tl, double tr,
                        double tqr, double tqi, SpacLcMatrix* mx, int k) {
    solve_bands(&ea, &eb, &cr, &ci, &tl, &tr, &tqr, &tqi, mx, k, 1);
}

void spac_lc_mixer_update(SpacLcMixer* m, const SpacLcConfig* c, SpacLcAnalysis* analysis,
                          double yawDeg, double pitchDeg, double rollDeg) {
    double tl[kSpacLcBands] = {}, tr[kSpacLcBands] = {}, tqr[kSpacLcBands] = {},
           tqi[kSpacLcBands] = {};
    double ea[kSpacLcBands] = {}, eb[kSpacLcBands] = {}, cr[kSpacLcBands] = {},
           ci[kSpacLcBands] = {};
    const double channelScale = 2.0 / c->transportChannels;
    for (int i = 0; i < analysis->window; ++i) {
        SpacLcFrame* f = spac_lc_analysis_window_frame(analysis, i);
        update_cues(m, channelScale, f, yawDeg, pitchDeg, rollDeg);
        for (int k = 0; k < kSpacLcBands; ++k) {
            tl[k] += f->targetLeft[k];
            tr[k] += f->targetRight[k];
            tqr[k] += f->targetCrossRe[k];
            tqi[k] += f->targetCrossIm[k];
            ea[k] += f->powerA[k];
            eb[k] += f->powerB[k];
            cr[k] += f->crossRe[k];
            ci[k] += f->crossIm[k];
        }
    }
    solve_bands(ea, eb, cr, ci, tl, tr, tqr, tqi, &m->matrix, 0, kSpacLcBands);
}

void spac_lc_mixer_free(SpacLcMixer* m) {
    if (!m) return;
    hrtf_grid_free(m->grid);
    delete m;
}

}  // namespace vrprocessor

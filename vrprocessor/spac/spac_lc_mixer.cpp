#include "vrprocessor/spac/spac_lc_mixer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/hrtf_grid.h"
#include "vrprocessor/dsp/source_rotation.h"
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

float clamp_entry(double v) {
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::min<double>(kMaxEntry, std::max<double>(-kMaxEntry, v)));
}

// The head-related cues of every band of a ring entry at its direction turned by the listener;
// an entry keeps them while neither its directions nor the orientation change.
void update_cues(const SpacLcMixer* m, SpacLcFrame* f, double yawDeg, double pitchDeg,
                 double rollDeg) {
    const double orientation[3] = {yawDeg, pitchDeg, rollDeg};
    if (f->cuesValid && std::equal(orientation, orientation + 3, f->cueOrientation)) return;
    float yaw = 0.0f;
    rotate_source_directions_fast(f->directions, yawDeg, pitchDeg, rollDeg, kSpacLcBands, &yaw);
    for (int k = 0; k < kSpacLcBands; ++k) {
        float powers[2];
        hrtf_grid_cues(m->grid, k, f->directions->rotatedAzimuth[k],
                       f->directions->rotatedElevation[k], powers, &f->cueCrossRe[k],
                       &f->cueCrossIm[k]);
        f->cueLeft[k] = powers[0];
        f->cueRight[k] = powers[1];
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

void spac_lc_solve_band(double ea, double eb, double cr, double ci, double tl, double tr,
                        double tqr, double tqi, SpacLcMatrix* mx, int k) {
    // S is the stronger input, U the weaker; each feeds its own ear (input 0 the left).
    const int s = eb > ea ? 1 : 0;
    const double es = (s ? eb : ea) + kTiny;
    const double eu = (s ? ea : eb) + kTiny;
    const double ts = s ? tr : tl;
    const double tu = s ? tl : tr;
    // From here the cross terms read "other ear times conj(own ear)" of S.
    if (s == 0) {
        ci = -ci;
        tqi = -tqi;
    }
    const double r = std::sqrt(std::max(0.0, eu - (ci * ci + cr * cr) / es) / es);
    const double a = std::sqrt(ts / es);
    const double u = (tqi / es) / (a + kTiny);
    const double v = (tqr / es) / (a + kTiny);
    const double b = std::sqrt(std::max(0.0, tu / es - (u * u + v * v)));
    const double w = std::sqrt(es);
    const double bn = ci / (w + kTiny);
    const double cn = cr / (w + kTiny);
    const double p = std::sqrt(std::max(0.0, eu - (bn * bn + cn * cn)));
    const double e = bn * v - cn * u;
    const double f = cn * v + w * a + bn * u;
    const double g = std::sqrt(e * e + f * f) + kTinier;

    double directRe = a * f / g;
    double directIm = a * e / g;
    double own = b / std::max(1.0, r);
    double crossRe = f / g * v - e / g * u - (own / es) * cr;
    double crossIm = f / g * u + e / g * v - (own / es) * ci;

    const double l1 =
        std::min(kMaxStageGain,
                 std::sqrt(ts / ((directRe * directRe + directIm * directIm) * es + kTinier)));
    directRe *= l1;
    directIm *= l1;
    const double q = crossIm * w + own * bn;
    const double w2 = w * crossRe + own * cn;
    const double l2 = std::min(kMaxStageGain,
                               std::sqrt(tu / ((own * p) * (own * p) + q * q + w2 * w2 + kTinier)));
    own *= l2;
    crossRe *= l2;
    crossIm *= l2;

    const int other = 1 - s;
    mx->re[s][s][k] = clamp_entry(directRe);
    mx->im[s][s][k] = clamp_entry(directIm);
    mx->re[other][other][k] = clamp_entry(own);
    mx->im[other][other][k] = 0.0f;
    mx->re[other][s][k] = clamp_entry(crossRe);
    mx->im[other][s][k] = clamp_entry(crossIm);
    mx->re[s][other][k] = 0.0f;
    mx->im[s][other][k] = 0.0f;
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
        update_cues(m, f, yawDeg, pitchDeg, rollDeg);
        for (int k = 0; k < kSpacLcBands; ++k) {
            const float powers[2] = {f->cueLeft[k], f->cueRight[k]};
            const float qr = f->cueCrossRe[k], qi = f->cueCrossIm[k];
            const double h = f->directions->value[k];
            const double dg = m->diffuseGainEffective[k];
            const double g = dg * dg * channelScale * f->totalPower[k];
            const double o = (1.0 - h) * g;
            tl[k] += powers[0] * g * h + o;
            tr[k] += powers[1] * g * h + o;
            tqr[k] += qr * g * h + o * m->coherence[k];
            tqi[k] += qi * g * h;
            ea[k] += f->powerA[k];
            eb[k] += f->powerB[k];
            cr[k] += f->crossRe[k];
            ci[k] += f->crossIm[k];
        }
    }
    for (int k = 0; k < kSpacLcBands; ++k)
        spac_lc_solve_band(ea[k], eb[k], cr[k], ci[k], tl[k], tr[k], tqr[k], tqi[k], &m->matrix, k);
}

void spac_lc_mixer_free(SpacLcMixer* m) {
    if (!m) return;
    hrtf_grid_free(m->grid);
    delete m;
}

}  // namespace vrprocessor

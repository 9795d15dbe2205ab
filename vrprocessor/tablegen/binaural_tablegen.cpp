// Generates the stored filter tables of the binaural renderers (see
// vrprocessor/tables/stored_table_data.h) and writes them as one C++ source file:
//
//   vek_binaural_tablegen <measured.sofa> <out.cpp>
//
// Runs on the build host. The output depends only on the SOFA file: transforms are plain
// double-precision DFTs over a fixed twiddle table, the random design choices come from a
// fixed-seed generator, and floats are written exactly (hexadecimal literals), so every run
// writes the same bytes.
//
// Tables made here:
// - ear spectra of the 36 measured directions (1024-point transform) from the SOFA file's
//   head-related impulse responses, resampled to 48 kHz by libmysofa;
// - the 36 x 6660 direction grid: triangulated amplitude panning over the 36 directions;
// - the responses of the 8 and 12 virtual loudspeakers (4096-point transform).
#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vrprocessor/dsp/loudspeaker_panner.h"
#include "vrprocessor/tablegen/ear_response_design.h"
#include "vrprocessor/tablegen/table_writer.h"
#include "vrprocessor/tables/stored_table_data.h"

namespace {

using namespace vrprocessor;

using namespace vrprocessor::tablegen;

// Virtual-loudspeaker responses: a 512-sample block in a 4096-point frame leaves room for
// 4096 - 512 + 1 taps of linear convolution. The designed energy lies between about 19 and
// 56 ms (see below), so each response is kept to taps 512 .. 3071 with short tapers: the first
// and the last two 512-tap partitions stay exactly zero, which the convolver skips.
constexpr int kSpeakerFirstTap = 512;
constexpr int kSpeakerTaps = 3072;
constexpr int kSpeakerTaperTaps = 128;
// The stored responses' magnitudes must stay inside this band (their documented range).
constexpr double kSpeakerMagnitudeMin = 0.51;
constexpr double kSpeakerMagnitudeMax = 1.25;

// --- Ear spectra --------------------------------------------------------------------------

struct EarTables {
    std::vector<float> leftRe, leftIm, rightRe, rightIm;  // 36 x 513 each
};

bool make_ear_tables(const char* sofaPath, EarTables& t) {
    int filterLength = 0, err = 0;
    MYSOFA_EASY* easy = mysofa_open(sofaPath, static_cast<float>(kSampleRate), &filterLength, &err);
    if (!easy || err != MYSOFA_OK) {
        std::fprintf(stderr, "tablegen: cannot read %s (libmysofa error %d)\n", sofaPath, err);
        return false;
    }
    // The stored set reaches down to -47 degrees; the KEMAR set stops at -40. Directions below
    // the lowest measured elevation take the response measured at that elevation and the same
    // azimuth (nearest measured point): the cues that matter below the ear, the interaural
    // differences, change little over those few degrees.
    const double lowest = lowest_measured_elevation_deg(easy);
    std::vector<float> left(filterLength), right(filterLength);
    const int bins = stored::kEarBins;
    for (auto* v : {&t.leftRe, &t.leftIm, &t.rightRe, &t.rightIm})
        v->assign(static_cast<std::size_t>(kMeasuredDirectionCount) * bins, 0.0f);
    for (int d = 0; d < kMeasuredDirectionCount; ++d) {
        const double az = kMeasuredAzimuthDeg[d] * kPi / 180.0;
        const double el = std::max<double>(kMeasuredElevationDeg[d], lowest) * kPi / 180.0;
        const float x = static_cast<float>(std::cos(el) * std::cos(az));
        const float y = static_cast<float>(std::cos(el) * std::sin(az));
        const float z = static_cast<float>(std::sin(el));
        float delayLeft = 0.0f, delayRight = 0.0f;
        mysofa_getfilter_float_nointerp(easy, x, y, z, left.data(), right.data(), &delayLeft,
                                        &delayRight);
        const Spectrum l = ear_spectrum(shape_ear_response(left, delayLeft));
        const Spectrum r = ear_spectrum(shape_ear_response(right, delayRight));
        for (int k = 0; k < bins; ++k) {
            const std::size_t i = static_cast<std::size_t>(d) * bins + k;
            t.leftRe[i] = static_cast<float>(l.re[k]);
            t.leftIm[i] = static_cast<float>(l.im[k]);
            t.rightRe[i] = static_cast<float>(r.re[k]);
            t.rightIm[i] = static_cast<float>(r.im[k]);
        }
    }
    mysofa_close(easy);
    return true;
}

// --- Direction grid -----------------------------------------------------------------------

constexpr float kPannerGainFloor = 0.0001f;

bool make_direction_grid(std::vector<float>& grid) {
    LoudspeakerPanner* panner = nullptr;
    loudspeaker_panner_create_direction_set(&panner, kMeasuredAzimuthDeg, kMeasuredElevationDeg,
                                            kMeasuredDirectionCount);
    if (!panner) {
        std::fprintf(stderr, "tablegen: the measured directions do not triangulate\n");
        return false;
    }
    grid.assign(static_cast<std::size_t>(kMeasuredDirectionCount) * stored::kGridPoints, 0.0f);
    for (int g = 0; g < stored::kGridPoints; ++g) {
        float gains[3];
        int indices[3];
        loudspeaker_panner_cell(panner, g % stored::kGridAzimuthSteps,
                                g / stored::kGridAzimuthSteps, gains, indices);
        // The panner raises a corner the direction does not need to a floor of 0.0001 (it keeps
        // loudspeaker gains strictly positive); here such a corner gets 0, so a point on a
        // measured direction feeds that direction alone, and the rest is brought back to unit
        // energy.
        double energy = 0.0;
        for (int k = 0; k < 3; ++k) {
            if (gains[k] <= kPannerGainFloor) gains[k] = 0.0f;
            energy += static_cast<double>(gains[k]) * gains[k];
        }
        const double norm = energy > 0.0 ? 1.0 / std::sqrt(energy) : 0.0;
        for (int k = 0; k < 3; ++k)
            if (indices[k] >= 0 && indices[k] < kMeasuredDirectionCount && gains[k] > 0.0f)
                grid[static_cast<std::size_t>(indices[k]) * stored::kGridPoints + g] =
                    static_cast<float>(gains[k] * norm);
    }
    loudspeaker_panner_free(panner);
    return true;
}

// --- Virtual-loudspeaker responses ----------------------------------------------------------
//
// Each virtual loudspeaker carries the diffuse part of the scene. Its response is a decorrelator
// with a gentle room colour, designed in the frequency domain:
// - magnitude: 1 at low frequencies with a smooth high-frequency roll-off to about 0.75 at
//   24 kHz (air and wall absorption), times a slow ripple of +-10 % over log frequency whose
//   rate and phase differ per loudspeaker (a different colour per wall);
// - phase: a pure delay of 29 to 46 ms (a first reflection path; different per loudspeaker so
//   that neighbours do not arrive together), plus a group delay that wanders by up to +-9 ms
//   above about 1.5 kHz. The wander is smooth over frequency, so the response is a short burst
//   of dense, decorrelated energy around its delay, while below about 150 Hz all loudspeakers
//   stay coherent (no bass cancellation when they are summed at the ears).
// The designed spectrum is taken to the time domain, cut to taps 512 .. 3071 (well inside the
// 4096 - 512 + 1 taps that convolve linearly with a 512-sample block in a 4096-point frame; short
// tapers at both ends), and transformed back: the stored spectrum is exactly that of a finite
// response.

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [0, 1), 53 bits.
    double uniform() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
    }

private:
    uint64_t state_;
};

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

constexpr double kBaseDelayMin = 1400.0;    // samples (29 ms)
constexpr double kBaseDelaySpread = 800.0;  // samples (to 46 ms)
constexpr double kDelayWander = 430.0;      // samples (+-9 ms)
constexpr double kRippleDepth = 0.10;
constexpr int kWanderPartials = 6;

Spectrum design_speaker_response(int setSize, int speaker) {
    const int n = stored::kSpeakerTransform;
    const int bins = stored::kSpeakerBins;
    Rng rng(static_cast<uint64_t>(setSize) * 1000 + speaker);

    // Neighbouring loudspeakers get delays far apart: stride 5 over the set; the 12-loudspeaker
    // set sits half a step later, so no loudspeaker of one set repeats one of the other.
    const double step = ((speaker * 5) % setSize) + (setSize == 12 ? 0.5 : 0.0);
    const double delay = kBaseDelayMin + kBaseDelaySpread * step / setSize;
    const double rippleRate = 0.6 + 0.5 * rng.uniform();  // cycles per octave
    const double ripplePhase = 2.0 * kPi * rng.uniform();
    double partialRate[kWanderPartials], partialPhase[kWanderPartials];
    for (int p = 0; p < kWanderPartials; ++p) {
        partialRate[p] = 0.3 + 2.2 * rng.uniform();  // cycles per octave
        partialPhase[p] = 2.0 * kPi * rng.uniform();
    }

    Spectrum x{std::vector<double>(bins), std::vector<double>(bins)};
    std::vector<double> magnitude(bins), phase(bins);
    double accumulated = 0.0;
    for (int k = 0; k < bins; ++k) {
        const double f = static_cast<double>(k) * kSampleRate / n;
        const double octaves = std::log2(std::max(f, 1.0) / 125.0);
        const double tilt = 1.0 - 0.25 * std::pow(f / (kSampleRate / 2.0), 1.5);
        const double ripple = 1.0 + kRippleDepth * smoothstep(125.0, 500.0, f) *
                                        std::sin(2.0 * kPi * rippleRate * octaves + ripplePhase);
        double wander = 0.0;
        for (int p = 0; p < kWanderPartials; ++p)
            wander += std::sin(2.0 * kPi * partialRate[p] * octaves + partialPhase[p]);
        wander /= kWanderPartials;  // within [-1, 1]
        const double groupDelay = delay + kDelayWander * smoothstep(150.0, 1500.0, f) * wander;
        if (k > 0) accumulated -= 2.0 * kPi * groupDelay / n;
        magnitude[k] = tilt * ripple;
        phase[k] = accumulated;
    }
    // The last bin of a real response is real, and the spectrum continues mirrored beyond it: a
    // fraction of a sample more delay brings the phase there to a multiple of pi, so the response
    // has no discontinuity at half the sample rate.
    const double extra = phase[bins - 1] / kPi - std::floor(phase[bins - 1] / kPi);
    for (int k = 0; k < bins; ++k) {
        const double p = phase[k] - kPi * extra * k / (bins - 1);
        x.re[k] = magnitude[k] * std::cos(p);
        x.im[k] = magnitude[k] * std::sin(p);
    }
    x.im[0] = 0.0;
    x.im[bins - 1] = 0.0;

    std::vector<double> h = inverse_dft(x, n);
    for (int t = 0; t < n; ++t) {
        double w = 1.0;
        if (t < kSpeakerFirstTap || t >= kSpeakerTaps)
            w = 0.0;
        else if (t < kSpeakerFirstTap + kSpeakerTaperTaps)
            w = smoothstep(0.0, kSpeakerTaperTaps, t - kSpeakerFirstTap);
        else if (t >= kSpeakerTaps - kSpeakerTaperTaps)
            w = smoothstep(0.0, kSpeakerTaperTaps, kSpeakerTaps - 1 - t);
        h[t] *= w;
    }
    return dft(h, n);
}

bool make_speaker_tables(int setSize, std::vector<float>& re, std::vector<float>& im) {
    const int bins = stored::kSpeakerBins;
    re.assign(static_cast<std::size_t>(setSize) * bins, 0.0f);
    im.assign(static_cast<std::size_t>(setSize) * bins, 0.0f);
    for (int s = 0; s < setSize; ++s) {
        const Spectrum x = design_speaker_response(setSize, s);
        for (int k = 0; k < bins; ++k) {
            const double m = std::hypot(x.re[k], x.im[k]);
            if (m < kSpeakerMagnitudeMin || m > kSpeakerMagnitudeMax) {
                std::fprintf(stderr,
                             "tablegen: loudspeaker %d of %d: magnitude %.4f at bin %d leaves "
                             "[%.2f, %.2f]\n",
                             s, setSize, m, k, kSpeakerMagnitudeMin, kSpeakerMagnitudeMax);
                return false;
            }
            re[static_cast<std::size_t>(s) * bins + k] = static_cast<float>(x.re[k]);
            im[static_cast<std::size_t>(s) * bins + k] = static_cast<float>(x.im[k]);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <measured.sofa> <out.cpp>\n", argv[0]);
        return 2;
    }
    EarTables ears;
    std::vector<float> grid, re8, im8, re12, im12;
    if (!make_ear_tables(argv[1], ears) || !make_direction_grid(grid) ||
        !make_speaker_tables(8, re8, im8) || !make_speaker_tables(12, re12, im12))
        return 1;

    const bool written = tablegen::write_table_source(
        argv[2], "vek_binaural_tablegen", "vrprocessor/tables/stored_table_data.h", [&](FILE* f) {
            const char* ear = "kMeasuredDirectionCount * kEarBins";
            tablegen::write_float_table(f, "kEarLeftRe", ear, ears.leftRe);
            tablegen::write_float_table(f, "kEarLeftIm", ear, ears.leftIm);
            tablegen::write_float_table(f, "kEarRightRe", ear, ears.rightRe);
            tablegen::write_float_table(f, "kEarRightIm", ear, ears.rightIm);
            tablegen::write_float_table(f, "kSpeaker8Re", "8 * kSpeakerBins", re8);
            tablegen::write_float_table(f, "kSpeaker8Im", "8 * kSpeakerBins", im8);
            tablegen::write_float_table(f, "kSpeaker12Re", "12 * kSpeakerBins", re12);
            tablegen::write_float_table(f, "kSpeaker12Im", "12 * kSpeakerBins", im12);
            tablegen::write_float_table(f, "kDirectionGrid",
                                        "kMeasuredDirectionCount * kGridPoints", grid);
        });
    return written ? 0 : 1;
}

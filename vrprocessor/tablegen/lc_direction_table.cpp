// The direction table of the low-complexity renderers, from measured responses:
//
// 1. Every measured direction (resampled to 48 kHz by libmysofa) gives, for its left ear, the
//    power averaged over each critical band (edges halfway between neighbouring centres; the
//    first band from 0 Hz, the last up to 15 kHz) of a 4096-point spectrum, and the interaural
//    delay from the cross-correlation of the two ears below 1.5 kHz.
// 2. The measurements lie on rings of constant elevation (the KEMAR set: -40 to 90 degrees in
//    10-degree steps). A grid point takes the two rings around its elevation, interpolates each
//    linearly in azimuth between its two nearest measurements, and then the two rings linearly in
//    elevation. Powers are interpolated, and the magnitude is the square root.
// 3. Below the lowest ring the values fade linearly, towards the pole, from that ring's value at
//    the same azimuth to the ring's mean over all azimuths, reached at -90 degrees: the pole is
//    one direction, so every azimuth must meet there, and the head's shadow below the lowest ring
//    changes little with azimuth. The delay's ring mean is 0, so the delay falls to 0 at the pole.
// 4. The delay plane is made exactly antisymmetric (left-right mirror), as the renderers assume
//    when they read the right ear at the mirrored azimuth; the KEMAR set is itself symmetric.
// 5. Every magnitude plane is divided by its own mean over the sphere (area-weighted), so plane 0
//    averages 1 and so does every other plane. This takes out what all directions share, the ear
//    canal's resonance and the responses of the microphone and the measurement loudspeaker
//    (diffuse-field equalisation), which headphone playback must not add again, and keeps what
//    differs between directions and ears.
#include "vrprocessor/tablegen/lc_direction_table.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>

#include "vrprocessor/tablegen/double_fft.h"
#include "vrprocessor/tables/critical_bands.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace vrprocessor::tablegen {
namespace {

using stored::kLcGridAzimuths;
using stored::kLcGridElevations;
using stored::kLcGridPlanePoints;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSampleRate = 48000;
constexpr int kTransform = 4096;
constexpr double kBinHz = static_cast<double>(kSampleRate) / kTransform;
constexpr double kGridAzimuthStepDeg = 4.0;
constexpr double kGridElevationStepDeg = 5.0;

// The measurement loudspeaker of the KEMAR set rolls off below about 150 Hz, while the head is all
// but transparent there: below this frequency the magnitude is held at its value here (the same
// rule as the binaural renderer's ear filters).
constexpr double kLowExtensionHz = 187.5;
// The delay is the lag of the cross-correlation of the ears below 1.5 kHz (where the interaural
// phase is unambiguous), with a half-cosine taper from 1.2 kHz so the correlation does not ring.
constexpr double kDelayPassHz = 1200.0;
constexpr double kDelayStopHz = 1500.0;
// Lags searched, in samples at 48 kHz (+-1.5 ms: a head is at most about 0.8 ms wide), on a
// quarter-sample grid refined by a parabola through the best point and its neighbours.
constexpr int kMaxLagSamples = 72;
constexpr int kLagSubsteps = 4;

struct Measurement {
    double azimuthDeg;  // [0, 360)
    double bandPower[kCriticalBandCount];
    double delayMs;
};

struct Ring {
    double elevationDeg;
    std::vector<Measurement> points;  // by ascending azimuth
};

// Feature vector of a direction: 24 band powers and the delay, interpolated alike.
struct Features {
    double value[kCriticalBandCount + 1];
};

Features features_of(const Measurement& m) {
    Features f;
    for (int b = 0; b < kCriticalBandCount; ++b) f.value[b] = m.bandPower[b];
    f.value[kCriticalBandCount] = m.delayMs;
    return f;
}

Features mix(const Features& a, const Features& b, double t) {
    Features f;
    for (int i = 0; i <= kCriticalBandCount; ++i)
        f.value[i] = (1.0 - t) * a.value[i] + t * b.value[i];
    return f;
}

double band_lower_edge(int b) {
    return b == 0 ? 0.0 : 0.5 * (kCriticalBandCentreHz[b - 1] + kCriticalBandCentreHz[b]);
}

double band_upper_edge(int b) {
    if (b + 1 < kCriticalBandCount)
        return 0.5 * (kCriticalBandCentreHz[b] + kCriticalBandCentreHz[b + 1]);
    return kCriticalBandCentreHz[b] +
           0.5 * (kCriticalBandCentreHz[b] - kCriticalBandCentreHz[b - 1]);
}

void band_powers(const std::vector<std::complex<double>>& spectrum, double* power) {
    const int floorBin = static_cast<int>(std::lround(kLowExtensionHz / kBinHz));
    const double floorPower = std::norm(spectrum[floorBin]);
    for (int b = 0; b < kCriticalBandCount; ++b) {
        double sum = 0.0;
        int count = 0;
        for (int k = 0; k < static_cast<int>(spectrum.size()); ++k) {
            const double f = k * kBinHz;
            if (f < band_lower_edge(b) || f >= band_upper_edge(b)) continue;
            sum += k < floorBin ? floorPower : std::norm(spectrum[k]);
            ++count;
        }
        power[b] = count > 0 ? sum / count : 0.0;
    }
}

// Lag tables shared by every direction: e^(2 pi i k tau / N) for each searched lag and bin.
struct LagTable {
    int bins = 0;
    std::vector<double> weight;                  // per bin: the low-pass taper
    std::vector<std::complex<double>> rotation;  // lags x bins
    int lags = 0;
};

LagTable make_lag_table() {
    LagTable t;
    t.bins = static_cast<int>(std::ceil(kDelayStopHz / kBinHz)) + 1;
    t.weight.assign(t.bins, 0.0);
    for (int k = 1; k < t.bins; ++k) {
        const double f = k * kBinHz;
        if (f <= kDelayPassHz)
            t.weight[k] = 1.0;
        else if (f < kDelayStopHz)
            t.weight[k] =
                0.5 * (1.0 + std::cos(kPi * (f - kDelayPassHz) / (kDelayStopHz - kDelayPassHz)));
    }
    t.lags = 2 * kMaxLagSamples * kLagSubsteps + 1;
    t.rotation.resize(static_cast<std::size_t>(t.lags) * t.bins);
    for (int l = 0; l < t.lags; ++l) {
        const double tau = static_cast<double>(l - kMaxLagSamples * kLagSubsteps) / kLagSubsteps;
        for (int k = 0; k < t.bins; ++k)
            t.rotation[static_cast<std::size_t>(l) * t.bins + k] =
                std::polar(1.0, 2.0 * kPi * k * tau / kTransform);
    }
    return t;
}

// Left arrival minus right arrival, ms: the lag at which the left response best matches the right
// one, sum l(t + lag) r(t) being largest.
double interaural_delay_ms(const std::vector<std::complex<double>>& left,
                           const std::vector<std::complex<double>>& right, const LagTable& t) {
    std::vector<std::complex<double>> cross(t.bins);
    for (int k = 0; k < t.bins; ++k) cross[k] = t.weight[k] * left[k] * std::conj(right[k]);
    std::vector<double> c(t.lags);
    int best = 0;
    for (int l = 0; l < t.lags; ++l) {
        double sum = 0.0;
        const std::complex<double>* rot = &t.rotation[static_cast<std::size_t>(l) * t.bins];
        for (int k = 1; k < t.bins; ++k) sum += std::real(cross[k] * rot[k]);
        c[l] = sum;
        if (sum > c[best]) best = l;
    }
    double offset = 0.0;
    if (best > 0 && best + 1 < t.lags) {
        const double curvature = c[best - 1] - 2.0 * c[best] + c[best + 1];
        if (curvature < 0.0) offset = 0.5 * (c[best - 1] - c[best + 1]) / curvature;
    }
    const double lag = (best + offset - kMaxLagSamples * kLagSubsteps) / kLagSubsteps;
    return lag * 1000.0 / kSampleRate;
}

bool read_rings(const char* sofaPath, std::vector<Ring>& rings) {
    int filterLength = 0, err = 0;
    MYSOFA_EASY* easy = mysofa_open(sofaPath, static_cast<float>(kSampleRate), &filterLength, &err);
    if (!easy || err != MYSOFA_OK) {
        std::fprintf(stderr, "lc tablegen: cannot read %s (libmysofa error %d)\n", sofaPath, err);
        return false;
    }
    const MYSOFA_HRTF* h = easy->hrtf;
    const DoubleFft fft(kTransform);
    const LagTable lags = make_lag_table();
    std::map<long, Ring> byElevation;  // keyed by whole degrees
    const int taps = std::min(static_cast<int>(h->N), kTransform);
    for (unsigned i = 0; i < h->M; ++i) {
        const float* p = h->SourcePosition.values + 3 * i;  // cartesian after mysofa_open
        const double r = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        if (r <= 0.0) continue;
        const double el = std::asin(std::clamp(p[2] / r, -1.0, 1.0)) * 180.0 / kPi;
        double az = std::atan2(p[1], p[0]) * 180.0 / kPi;
        if (az < 0.0) az += 360.0;
        if (az >= 360.0) az -= 360.0;
        const float* left = h->DataIR.values + (static_cast<std::size_t>(i) * h->R + 0) * h->N;
        const float* right = h->DataIR.values + (static_cast<std::size_t>(i) * h->R + 1) * h->N;
        const auto l = fft.forward_real(std::vector<double>(left, left + taps));
        const auto rr = fft.forward_real(std::vector<double>(right, right + taps));
        Measurement m;
        m.azimuthDeg = az;
        band_powers(l, m.bandPower);
        m.delayMs = interaural_delay_ms(l, rr, lags);
        Ring& ring = byElevation[std::lround(el)];
        ring.elevationDeg = static_cast<double>(std::lround(el));
        ring.points.push_back(m);
    }
    mysofa_close(easy);
    for (auto& entry : byElevation) {
        auto& pts = entry.second.points;
        std::sort(pts.begin(), pts.end(), [](const Measurement& a, const Measurement& b) {
            return a.azimuthDeg < b.azimuthDeg;
        });
        rings.push_back(entry.second);
    }
    if (rings.size() < 2 || rings.back().elevationDeg < 90.0) {
        std::fprintf(stderr, "lc tablegen: %s holds no rings up to the zenith\n", sofaPath);
        return false;
    }
    return true;
}

// A ring's value at an azimuth: linear between its two measurements around it, cyclically.
Features ring_at(const Ring& ring, double azimuthDeg) {
    const auto& pts = ring.points;
    if (pts.size() == 1) return features_of(pts[0]);
    std::size_t upper = 0;
    while (upper < pts.size() && pts[upper].azimuthDeg <= azimuthDeg) ++upper;
    const Measurement& a = upper == 0 ? pts.back() : pts[upper - 1];
    const Measurement& b = upper == pts.size() ? pts.front() : pts[upper];
    double span = b.azimuthDeg - a.azimuthDeg;
    double into = azimuthDeg - a.azimuthDeg;
    if (span <= 0.0) span += 360.0;
    if (into < 0.0) into += 360.0;
    return mix(features_of(a), features_of(b), into / span);
}

Features ring_mean(const Ring& ring) {
    Features sum{};
    for (const auto& m : ring.points) {
        const Features f = features_of(m);
        for (int i = 0; i <= kCriticalBandCount; ++i) sum.value[i] += f.value[i];
    }
    for (double& v : sum.value) v /= static_cast<double>(ring.points.size());
    return sum;
}

Features grid_point(const std::vector<Ring>& rings, double azimuthDeg, double elevationDeg) {
    const Ring& lowest = rings.front();
    if (elevationDeg <= lowest.elevationDeg) {
        const double t = (elevationDeg + 90.0) / (lowest.elevationDeg + 90.0);
        return mix(ring_mean(lowest), ring_at(lowest, azimuthDeg), t);
    }
    std::size_t upper = 1;
    while (upper + 1 < rings.size() && rings[upper].elevationDeg < elevationDeg) ++upper;
    const Ring& a = rings[upper - 1];
    const Ring& b = rings[upper];
    const double t =
        std::clamp((elevationDeg - a.elevationDeg) / (b.elevationDeg - a.elevationDeg), 0.0, 1.0);
    return mix(ring_at(a, azimuthDeg), ring_at(b, azimuthDeg), t);
}

}  // namespace

bool make_lc_direction_table(const char* sofaPath, std::vector<float>& table) {
    std::vector<Ring> rings;
    if (!read_rings(sofaPath, rings)) return false;

    std::vector<Features> grid(kLcGridPlanePoints);
    for (int a = 0; a < kLcGridAzimuths; ++a)
        for (int e = 0; e < kLcGridElevations; ++e)
            grid[a * kLcGridElevations + e] =
                grid_point(rings, a * kGridAzimuthStepDeg, e * kGridElevationStepDeg - 90.0);

    // Mean of each magnitude plane over the sphere, each grid point weighted by the area it
    // stands for.
    double scale[kCriticalBandCount];
    for (int b = 0; b < kCriticalBandCount; ++b) {
        double weighted = 0.0, area = 0.0;
        for (int a = 0; a < kLcGridAzimuths; ++a)
            for (int e = 0; e < kLcGridElevations; ++e) {
                const double w = std::cos((e * kGridElevationStepDeg - 90.0) * kPi / 180.0);
                weighted += w * std::sqrt(grid[a * kLcGridElevations + e].value[b]);
                area += w;
            }
        scale[b] = area / weighted;
    }

    table.assign(static_cast<std::size_t>(stored::kLcGridPlanes) * kLcGridPlanePoints, 0.0f);
    for (int a = 0; a < kLcGridAzimuths; ++a) {
        const int mirror = (kLcGridAzimuths - a) % kLcGridAzimuths;
        for (int e = 0; e < kLcGridElevations; ++e) {
            const int point = a * kLcGridElevations + e;
            for (int b = 0; b < kCriticalBandCount; ++b)
                table[static_cast<std::size_t>(b) * kLcGridPlanePoints + point] =
                    static_cast<float>(scale[b] * std::sqrt(grid[point].value[b]));
            const double own = grid[point].value[kCriticalBandCount];
            const double mirrored = grid[mirror * kLcGridElevations + e].value[kCriticalBandCount];
            table[static_cast<std::size_t>(stored::kLcGridDelayPlane) * kLcGridPlanePoints +
                  point] = static_cast<float>(0.5 * (own - mirrored));
        }
    }
    return true;
}

}  // namespace vrprocessor::tablegen

#include "vrprocessor/tablegen/ear_response_design.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/tables/stored_table_data.h"

namespace vrprocessor::tablegen {

// Forward DFT of `in` (length n, zero-extended to `size`) into size/2 + 1 bins.
Spectrum dft(const std::vector<double>& in, int size) {
    std::vector<double> c(size), s(size);
    for (int m = 0; m < size; ++m) {
        c[m] = std::cos(2.0 * kPi * m / size);
        s[m] = std::sin(2.0 * kPi * m / size);
    }
    const int bins = size / 2 + 1;
    Spectrum out{std::vector<double>(bins), std::vector<double>(bins)};
    const int n = std::min(static_cast<int>(in.size()), size);
    for (int k = 0; k < bins; ++k) {
        double re = 0.0, im = 0.0;
        int m = 0;  // k * t mod size, kept incrementally
        for (int t = 0; t < n; ++t) {
            re += in[t] * c[m];
            im -= in[t] * s[m];
            m += k;
            if (m >= size) m -= size;
        }
        out.re[k] = re;
        out.im[k] = im;
    }
    // A real signal's first and last bins are real; the sums above leave rounding residue.
    out.im[0] = 0.0;
    out.im[bins - 1] = 0.0;
    return out;
}

// Inverse of dft() for a real signal: `size` samples, scaled by 1/size.
std::vector<double> inverse_dft(const Spectrum& x, int size) {
    std::vector<double> c(size), s(size);
    for (int m = 0; m < size; ++m) {
        c[m] = std::cos(2.0 * kPi * m / size);
        s[m] = std::sin(2.0 * kPi * m / size);
    }
    const int half = size / 2;
    std::vector<double> out(size);
    for (int t = 0; t < size; ++t) {
        double v = x.re[0] + ((t & 1) ? -x.re[half] : x.re[half]);
        int m = t;
        for (int k = 1; k < half; ++k) {
            v += 2.0 * (x.re[k] * c[m] - x.im[k] * s[m]);
            m += t;
            if (m >= size) m -= size;
        }
        out[t] = v / size;
    }
    return out;
}

double lowest_measured_elevation_deg(const MYSOFA_EASY* easy) {
    const MYSOFA_HRTF* h = easy->hrtf;
    double lowest = 90.0;
    for (unsigned i = 0; i < h->M; ++i) {
        const float* p = h->SourcePosition.values + 3 * i;  // cartesian after mysofa_open
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (r <= 0.0) continue;
        lowest = std::min(lowest, std::asin(std::clamp(p[2] / r, -1.0, 1.0)) * 180.0 / kPi);
    }
    return lowest;
}

std::vector<double> shape_ear_response(const std::vector<float>& ir, float delaySeconds) {
    std::vector<double> out(kEarTaps, 0.0);
    // A broadband delay stored beside the responses (zero in the KEMAR set) is folded in.
    const int delay = static_cast<int>(std::lround(delaySeconds * kSampleRate));
    for (int n = 0; n < kEarTaps; ++n) {
        const int src = n - delay;
        if (src < 0 || src >= static_cast<int>(ir.size())) continue;
        double w = 1.0;
        const int fadeStart = kEarTaps - kEarFadeTaps;
        if (n >= fadeStart) w = 0.5 * (1.0 + std::cos(kPi * (n - fadeStart + 1) / kEarFadeTaps));
        out[n] = ir[src] * w;
    }
    return out;
}

// The KEMAR responses carry the roll-off of the measurement loudspeaker below about 150 Hz
// (DC is near 0), while the head itself is all but transparent there and both ears see the same
// pressure. Below kLowExtensionBins (190 Hz at 46.875 Hz per bin) the magnitude is held at its
// value at that bin, with the measured phase (DC real and positive); the result is cut back to
// kEarTaps taps so the stored spectrum stays that of a response the direct filter convolves
// linearly.
constexpr int kLowExtensionBins = 4;

Spectrum ear_spectrum(const std::vector<double>& response) {
    Spectrum x = dft(response, stored::kEarTransform);
    const double floor = std::hypot(x.re[kLowExtensionBins], x.im[kLowExtensionBins]);
    x.re[0] = floor;
    x.im[0] = 0.0;
    for (int k = 1; k < kLowExtensionBins; ++k) {
        const double m = std::hypot(x.re[k], x.im[k]);
        if (m <= 0.0) {
            x.re[k] = floor;
            x.im[k] = 0.0;
            continue;
        }
        x.re[k] *= floor / m;
        x.im[k] *= floor / m;
    }
    std::vector<double> h = inverse_dft(x, stored::kEarTransform);
    std::vector<float> cut(h.begin(), h.begin() + kEarTaps);
    return dft(shape_ear_response(cut, 0.0f), stored::kEarTransform);
}

}  // namespace vrprocessor::tablegen

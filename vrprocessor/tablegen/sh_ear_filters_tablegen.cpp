// Generates the ear filters of the first-order spherical-harmonic binaural decoder (see
// vrprocessor/tables/sh_ear_filters.h) from a SOFA file of measured head-related responses:
//
//   vek_sh_tablegen <measured.sofa> <out.cpp>
//
// The filters are a basic (mode-matching) first-order decoding of the measured responses, with
// no order weighting (max-rE would shrink the first-order channels by 0.577 and with them the
// interaural level differences the decoder should keep): per ear, the four channel responses
// F = (W, Y, Z, X) are the weighted least-squares fit h(u) ~ F . (1, y, z, x) over the measured
// directions u, i.e. F = G^-1 sum_d w_d Y(u_d) h_d with the Gram matrix G = sum_d w_d Y Y^T.
//
// Quadrature weights: the grid is uneven (rings of 10 degrees in elevation, with fewer
// azimuths near the pole), so each direction weighs the solid angle of its ring's band divided
// by the ring's count. The KEMAR set has no directions below -40 degrees: the band of the
// lowest ring ends 5 degrees below it and the cap under it gets no weight at all. The fit then
// covers the measured part of the sphere, and the Gram matrix makes up for the missing cap in
// the channels' cross terms, so a response that is the same in every direction still decodes
// to W alone (no leak into Z, as a cap filled with the lowest ring's responses would cause).
//
// The sums are taken in the time domain on the responses resampled to 48 kHz by libmysofa;
// each channel response is then cut to 512 taps with a faded end (the same shaping as the
// binaural tables), and the W responses get the same low-frequency extension below 190 Hz.
// Everything is double precision with fixed summation order, and floats are written exactly,
// so every run writes the same bytes.
#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vrprocessor/tablegen/ear_response_design.h"
#include "vrprocessor/tablegen/table_writer.h"
#include "vrprocessor/tables/sh_ear_filters.h"

namespace {

using namespace vrprocessor::tablegen;
using vrprocessor::stored::kShEarBins;
using vrprocessor::stored::kShEarChannels;
using vrprocessor::stored::kShEarTransform;

// Rings of the measured grid are this far apart in elevation; each one stands for a band of
// the sphere half a ring either side of it.
constexpr double kRingStepDeg = 10.0;

struct MeasuredSet {
    int directions = 0;
    int taps = 0;
    std::vector<double> x, y, z;          // unit vectors, per direction
    std::vector<double> elevationDeg;     // per direction
    std::vector<std::vector<float>> ear;  // [direction * 2 + ear][tap]
};

bool read_measured_set(const char* path, MeasuredSet& set) {
    int taps = 0, err = 0;
    MYSOFA_EASY* easy = mysofa_open(path, static_cast<float>(kSampleRate), &taps, &err);
    if (!easy || err != MYSOFA_OK) {
        std::fprintf(stderr, "sh tablegen: cannot read %s (libmysofa error %d)\n", path, err);
        return false;
    }
    const MYSOFA_HRTF* h = easy->hrtf;
    if (h->R != 2 || h->N != static_cast<unsigned>(taps) || h->M == 0) {
        std::fprintf(stderr, "sh tablegen: %s is not a two-ear set of responses\n", path);
        mysofa_close(easy);
        return false;
    }
    // A broadband delay stored beside the responses would have to be folded in; the KEMAR set
    // has none, and a set that has one is refused rather than decoded wrongly.
    for (unsigned i = 0; i < h->DataDelay.elements; ++i) {
        if (h->DataDelay.values[i] != 0.0f) {
            std::fprintf(stderr, "sh tablegen: %s stores delays, which are not supported\n", path);
            mysofa_close(easy);
            return false;
        }
    }
    set.directions = static_cast<int>(h->M);
    set.taps = taps;
    for (unsigned d = 0; d < h->M; ++d) {
        const float* p = h->SourcePosition.values + 3 * d;  // cartesian after mysofa_open
        const double r = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        if (r <= 0.0) {
            std::fprintf(stderr, "sh tablegen: direction %u has no position\n", d);
            mysofa_close(easy);
            return false;
        }
        set.x.push_back(p[0] / r);
        set.y.push_back(p[1] / r);
        set.z.push_back(p[2] / r);
        set.elevationDeg.push_back(std::asin(std::clamp(p[2] / r, -1.0, 1.0)) * 180.0 / kPi);
        for (int e = 0; e < 2; ++e) {
            const float* ir = h->DataIR.values + (static_cast<size_t>(d) * 2 + e) * h->N;
            set.ear.emplace_back(ir, ir + h->N);
        }
    }
    mysofa_close(easy);
    return true;
}

// Solid angle of each direction's share of its ring's band; rings are keyed by whole degrees.
std::vector<double> quadrature_weights(const MeasuredSet& set) {
    std::map<long, int> ringCount;
    for (double e : set.elevationDeg) ++ringCount[std::lround(e)];
    std::vector<double> w(static_cast<size_t>(set.directions));
    for (int d = 0; d < set.directions; ++d) {
        const double e = set.elevationDeg[d];
        const double top = std::min(90.0, e + kRingStepDeg / 2);
        const double bottom = std::max(-90.0, e - kRingStepDeg / 2);
        const double band = 2.0 * kPi * (std::sin(top * kPi / 180) - std::sin(bottom * kPi / 180));
        w[d] = band / ringCount[std::lround(e)];
    }
    return w;
}

// Solves the 4 x 4 system g a = b in place (Gaussian elimination with partial pivoting).
bool solve4(double g[4][4], double b[4]) {
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(g[r][c]) > std::fabs(g[pivot][c])) pivot = r;
        if (std::fabs(g[pivot][c]) < 1e-9) return false;
        std::swap(g[c], g[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 4; ++r) {
            const double f = g[r][c] / g[c][c];
            for (int k = c; k < 4; ++k) g[r][k] -= f * g[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 3; c >= 0; --c) {
        for (int k = c + 1; k < 4; ++k) b[c] -= g[c][k] * b[k];
        b[c] /= g[c][c];
    }
    return true;
}

// Per direction, the decoding weights of the four channels: w_d G^-1 Y(u_d).
bool decoding_weights(const MeasuredSet& set, std::vector<double>& weights) {
    const std::vector<double> w = quadrature_weights(set);
    double gram[4][4] = {};
    for (int d = 0; d < set.directions; ++d) {
        const double sh[4] = {1.0, set.y[d], set.z[d], set.x[d]};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) gram[i][j] += w[d] * sh[i] * sh[j];
    }
    weights.assign(static_cast<size_t>(set.directions) * 4, 0.0);
    for (int d = 0; d < set.directions; ++d) {
        double g[4][4];
        std::copy(&gram[0][0], &gram[0][0] + 16, &g[0][0]);
        double b[4] = {1.0, set.y[d], set.z[d], set.x[d]};
        if (!solve4(g, b)) {
            std::fprintf(stderr, "sh tablegen: the measured directions do not span first order\n");
            return false;
        }
        for (int c = 0; c < 4; ++c) weights[static_cast<size_t>(d) * 4 + c] = w[d] * b[c];
    }
    return true;
}

bool make_filters(const MeasuredSet& set, std::vector<float>& table) {
    std::vector<double> weights;
    if (!decoding_weights(set, weights)) return false;
    const int filters = 2 * kShEarChannels;
    table.assign(static_cast<size_t>(2 * filters * kShEarBins), 0.0f);
    for (int ear = 0; ear < 2; ++ear) {
        for (int c = 0; c < kShEarChannels; ++c) {
            std::vector<float> response(static_cast<size_t>(set.taps), 0.0f);
            std::vector<double> sum(static_cast<size_t>(set.taps), 0.0);
            for (int d = 0; d < set.directions; ++d) {
                const double g = weights[static_cast<size_t>(d) * 4 + c];
                const std::vector<float>& ir = set.ear[static_cast<size_t>(d) * 2 + ear];
                for (int t = 0; t < set.taps; ++t) sum[t] += g * ir[t];
            }
            for (int t = 0; t < set.taps; ++t) response[t] = static_cast<float>(sum[t]);
            const std::vector<double> shaped = shape_ear_response(response, 0.0f);
            // Only W carries the measurement's missing bass back; the directional channels
            // tend to zero at low frequencies, where the head is all but transparent.
            const Spectrum x = c == 0 ? ear_spectrum(shaped) : dft(shaped, kShEarTransform);
            const int f = ear * kShEarChannels + c;
            for (int k = 0; k < kShEarBins; ++k) {
                table[static_cast<size_t>(f) * kShEarBins + k] = static_cast<float>(x.re[k]);
                table[static_cast<size_t>(filters + f) * kShEarBins + k] =
                    static_cast<float>(x.im[k]);
            }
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
    MeasuredSet set;
    std::vector<float> table;
    if (!read_measured_set(argv[1], set) || !make_filters(set, table)) return 1;

    const bool written = write_table_source(
        argv[2], "vek_sh_tablegen", "vrprocessor/tables/sh_ear_filters.h", [&](FILE* f) {
            write_float_table(f, "kShEarFilters", "2 * kShEarFilterCount * kShEarBins", table);
        });
    return written ? 0 : 1;
}

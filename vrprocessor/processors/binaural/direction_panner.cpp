/*
 * Mixes each input's spectrum into the direction spectra with one gain per frequency band. For
 * each input it rounds the direction to a grid point, looks up the directions that have a gain
 * there, scales those gains per band, expands them to one gain per bin and adds the weighted
 * spectrum to the output. Two kinds of state carry over between blocks: the grid look-up and
 * divisors of the first channels, and flags saying which output spectra hold signal. The owner
 * fills the table after create and must report later changes to it, or the remembered look-ups go
 * stale.
 */
#include "vrprocessor/processors/binaural/direction_panner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/base/vector_clones.h"
#include "vrprocessor/dsp/vector_ops.h"
#include "vrprocessor/framework/angles.h"

namespace vrprocessor {

// Upper bin of each band, inclusive: band 0 covers bins 0 and 1, band 5 covers bins 6 and 7, and
// the last band covers 348 to 512.
const int kBinauralBandEdges[kBinauralBands] = {
    1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
    49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};

namespace {

const float kExponents[kBinauralNormalisedBands] = {1.0045f, 1.0138f, 1.0277f, 1.0462f, 1.0683f,
                                                    1.1247f, 1.1936f, 1.2714f, 1.3535f, 1.4803f,
                                                    1.6669f, 1.8032f, 1.9070f, 1.9653f, 1.9874f};
// Close to the reciprocals of kExponents, entry by entry (1 / 1.9874 is about 0.5032), so the two
// tables must change together for the power sum to stay a norm.
const float kInverseExponents[kBinauralNormalisedBands] = {
    0.9956f, 0.9864f, 0.9730f, 0.9558f, 0.9360f, 0.8891f, 0.8378f, 0.7866f,
    0.7388f, 0.6756f, 0.5999f, 0.5546f, 0.5244f, 0.5088f, 0.5032f};

// Grid look-up: half a 2-degree step less 0.01 degree, so a direction rounds to its nearest
// azimuth step; then 2-degree and 5-degree steps.
constexpr float kAzimuthOffset = 0.01727876f;
constexpr float kAzimuthStepsPerRad = 28.647888f;
// The same rounding for elevation: 2.49 degrees, just under half a 5-degree step.
constexpr float kElevationOffset = 0.0434587f;
constexpr float kElevationStepsPerRad = 11.459156f;
constexpr int kAzimuthSteps = 180;
// Keeps the normalisation finite when every gain is 0 (smallest normal float).
constexpr double kNormFloor = 1.1754944e-35;
// At most this many directions share a grid point (a triangle's corners).
constexpr int kMaxActive = 3;

}  // namespace

int direction_panner_create(DirectionPanner** out, int directions, int frame, int bands,
                            int normalisedBands, int gridPoints) {
    *out = nullptr;
    // normalisedBands must stay below bands because the process call reads the first band after
    // the normalised ones to decide whether a direction is mixed at all.
    if (directions < 1 || frame < 2 || bands < 1 || bands > kBinauralBands || normalisedBands < 0 ||
        normalisedBands > kBinauralNormalisedBands || normalisedBands >= bands || gridPoints < 1)
        return 1;
    auto* p = new (std::nothrow) DirectionPanner{};
    if (!p) return 1;
    p->directions = directions;
    p->frame = frame;
    p->bands = bands;
    p->normalisedBands = normalisedBands;
    p->gridPoints = gridPoints;
    // The pointers start as null, so that after a failed allocation the free function can walk the
    // whole array, including entries never reached.
    p->table = new (std::nothrow) float*[directions]();
    bool ok = p->table != nullptr;
    for (int k = 0; ok && k < directions; ++k) ok = (p->table[k] = aligned_floats(gridPoints));
    p->exponent = new (std::nothrow) float[kBinauralNormalisedBands];
    p->inverseExponent = new (std::nothrow) float[kBinauralNormalisedBands];
    p->bandEdges = new (std::nothrow) int[bands];
    p->bandGains = aligned_floats(static_cast<long>(directions) * bands);
    p->memoPoint = new (std::nothrow) int[kMemoChannels];
    p->memoDivisor = new (std::nothrow) double[kMemoChannels * kBinauralNormalisedBands];
    p->memoActive = new (std::nothrow) int[kMemoChannels * kMaxActive];
    p->memoGain = new (std::nothrow) float[kMemoChannels * kMaxActive];
    p->memoCount = new (std::nothrow) int[kMemoChannels];
    p->binGains = aligned_floats(frame / 2 + 1);
    p->written = new (std::nothrow) uint8_t[directions]();
    p->writing = new (std::nothrow) uint8_t[directions]();
    ok = ok && p->exponent && p->inverseExponent && p->bandEdges && p->bandGains && p->memoPoint &&
         p->memoDivisor && p->memoActive && p->memoGain && p->memoCount && p->binGains &&
         p->written && p->writing;
    if (!ok) {
        direction_panner_free(p);
        return 1;
    }
    const int lastBin = frame / 2;
    // A shorter frame cuts the edges to its last bin: with 512 samples the edges 264, 303 and 347
    // all become 256. The bands behind the first of them are then empty, and the process call
    // skips them.
    for (int j = 0; j < bands; ++j)
        p->bandEdges[j] = kBinauralBandEdges[j] < lastBin ? kBinauralBandEdges[j] : lastBin;
    p->bandEdges[bands - 1] = lastBin;  // the top band always reaches the last bin
    std::memcpy(p->exponent, kExponents, sizeof(kExponents));
    std::memcpy(p->inverseExponent, kInverseExponents, sizeof(kInverseExponents));
    // The memo arrays are uninitialised until here; this marks each channel as having no
    // remembered grid point.
    direction_panner_table_changed(p);
    *out = p;
    return 0;
}

int direction_panner_grid_point(const DirectionPanner* p, float azimuth, float elevation) {
    if (!std::isfinite(azimuth) || !std::isfinite(elevation)) return 0;
    float a = azimuth;
    // Adds one turn only, so an azimuth far outside a single turn ends in the range test below and
    // yields point 0.
    if (a < 0.0f) a += 2.0f * kPiF;
    // Example: azimuth 90 degrees gives 45.495, step 45; elevation 0 gives 18.498, step 18; the
    // grid point is 45 + 180 x 18 = 3285.
    int azStep = static_cast<int>((a + kAzimuthOffset) * kAzimuthStepsPerRad);
    // Azimuths within about a degree below a full turn round up to step 180, which is the same
    // direction as step 0.
    if (azStep == kAzimuthSteps) azStep = 0;
    const int elStep =
        static_cast<int>((elevation + kPiF / 2.0f + kElevationOffset) * kElevationStepsPerRad);
    const long g = static_cast<long>(azStep) + static_cast<long>(kAzimuthSteps) * elStep;
    // The azimuth step is tested on its own because a step past the row's end could still give a
    // valid index, but in the next elevation row.
    if (azStep < 0 || azStep >= kAzimuthSteps || g < 0 || g >= p->gridPoints) return 0;
    return static_cast<int>(g);
}

namespace {

// out = 0 + w x in over n bins (re and im), w per bin: the first input a direction meets in a
// block. The explicit 0 + keeps the bits of adding into a zeroed spectrum (a -0 product becomes
// +0).
VEK_VECTOR_CLONES void start_weighted(const float* __restrict w, const float* __restrict inRe,
                                      const float* __restrict inIm, float* __restrict outRe,
                                      float* __restrict outIm, int n) {
    for (int m = 0; m < n; ++m) {
        outRe[m] = 0.0f + w[m] * inRe[m];
        outIm[m] = 0.0f + w[m] * inIm[m];
    }
}

// out += w x in over n bins (re and im), w per bin.
VEK_VECTOR_CLONES void add_weighted(const float* __restrict w, const float* __restrict inRe,
                                    const float* __restrict inIm, float* __restrict outRe,
                                    float* __restrict outIm, int n) {
    for (int m = 0; m < n; ++m) {
        outRe[m] += w[m] * inRe[m];
        outIm[m] += w[m] * inIm[m];
    }
}

void clear_spectrum(const Spectrum& s, int first, int end) {
    // Also protects memset: a negative count would turn into a huge unsigned size.
    if (end <= first) return;
    std::memset(s.re + first, 0, sizeof(float) * (end - first));
    std::memset(s.im + first, 0, sizeof(float) * (end - first));
}

}  // namespace

void direction_panner_process(DirectionPanner* p, const Spectrum* spectra, int inputs,
                              Spectrum* directionSpectra, const float* azimuth,
                              const float* elevation, const float* directGain,
                              const float* bandGain) {
    const int bins = p->frame / 2 + 1;
    const int bands = p->bands;
    const int nb = p->normalisedBands;
    // Most directions stay silent block after block; only those that held signal in the last
    // call on these spectra need zeroing again.
    const bool sameSpectra = directionSpectra == p->lastSpectra;
    uint8_t* written = p->writing;
    std::memset(written, 0, static_cast<std::size_t>(p->directions));
    float* w = p->binGains;
    int localCount = 0;
    for (int i = 0; i < inputs; ++i) {
        const int g = direction_panner_grid_point(p, azimuth[i], elevation[i]);
        int localActive[kMaxActive];
        float localGain[kMaxActive];
        double local[kBinauralNormalisedBands];
        // Channels past the memo use the local arrays and repeat the look-up and the powers in
        // each block.
        const bool memo = i < kMemoChannels;
        int* active = memo ? p->memoActive + i * kMaxActive : localActive;
        float* t = memo ? p->memoGain + i * kMaxActive : localGain;
        double* divisor = memo ? p->memoDivisor + i * kBinauralNormalisedBands : local;
        int& n = memo ? p->memoCount[i] : localCount;
        // Grid points are never negative, so the -1 of an unused or reset entry always forces a
        // look-up.
        if (!memo || p->memoPoint[i] != g) {
            // The grid point's directions, read from 36 tables far apart in memory.
            n = 0;
            for (int k = 0; k < p->directions && n < kMaxActive; ++k) {
                const float v = p->table[k][g];
                if (v > 0.0f) {
                    active[n] = k;
                    t[n++] = v;
                }
            }
            // Divisors of the normalised bands: (sum over the active gains of t^p + floor)^q.
            for (int j = 0; j < nb; ++j) {
                // Example with two gains of 0.7071: in band 0 the divisor is about 1.41 and each
                // gain becomes about 0.50, so the amplitudes sum to 1; in band 14 it is about
                // 1.002 and the gains stay near 0.706, so the energies sum to 1.
                double s = 0.0;
                for (int b = 0; b < n; ++b)
                    s += std::pow(static_cast<double>(t[b]), p->exponent[j]);
                divisor[j] = std::pow(s + kNormFloor, p->inverseExponent[j]);
            }
            if (memo) p->memoPoint[i] = g;
        }
        const float v = directGain[i];
        for (int a = 0; a < n; ++a) {
            // The row is scratch for the current input only; the next input that reaches this
            // direction overwrites it, so it must be used before the loop moves on.
            float* gains = p->bandGains + active[a] * bands;
            for (int j = 0; j < nb; ++j)
                gains[j] =
                    static_cast<float>(static_cast<double>(t[a] * v * bandGain[j]) / divisor[j]);
            for (int j = nb; j < bands; ++j) gains[j] = t[a] * v * bandGain[j];
        }
        for (int a = 0; a < n; ++a) {
            const float* gains = p->bandGains + active[a] * bands;
            // The first band without normalisation decides for the whole direction: if its gain is
            // zero, negative or NaN, no band is mixed. A channel with directGain 0 thus costs no
            // spectrum pass.
            if (!(gains[nb] > 0.0f)) continue;
            // Each bin's band gain, so that the whole spectrum goes in one pass.
            int m = 0;
            for (int j = 0; j < bands; ++j) {
                const int end = p->bandEdges[j] + 1;
                // Skips bands left empty by the cut edges; m is the first bin without a gain so
                // far.
                if (end <= m) continue;
                std::fill(w + m, w + end, gains[j]);
                m = end;
            }
            const Spectrum& in = spectra[i];
            const Spectrum& out = directionSpectra[active[a]];
            // The first input to reach a direction overwrites what the last block left there, and
            // later inputs add to it. This replaces zeroing the spectra up front.
            if (written[active[a]]) {
                add_weighted(w, in.re, in.im, out.re, out.im, m);
                continue;
            }
            start_weighted(w, in.re, in.im, out.re, out.im, m);
            clear_spectrum(out, m, bins);
            written[active[a]] = 1;
        }
    }
    // A direction that falls silent is zeroed once, in the first block without signal; after that
    // both flags are 0 and it is left alone. Different output spectra have unknown contents, so
    // there each unwritten direction is cleared.
    for (int k = 0; k < p->directions; ++k)
        if (!written[k] && (!sameSpectra || p->written[k]))
            clear_spectrum(directionSpectra[k], 0, bins);
    // This block's flags become the record that the next call compares with; the old array is
    // reused as scratch.
    std::swap(p->written, p->writing);
    p->lastSpectra = directionSpectra;
}

void direction_panner_table_changed(DirectionPanner* p) {
    for (int i = 0; i < kMemoChannels; ++i) p->memoPoint[i] = -1;
}

// Accepts a partly built panner, which is how create cleans up after a failed allocation.
void direction_panner_free(DirectionPanner* p) {
    if (!p) return;
    for (int k = 0; p->table && k < p->directions; ++k) aligned_free(p->table[k]);
    delete[] p->table;
    delete[] p->exponent;
    delete[] p->inverseExponent;
    delete[] p->bandEdges;
    aligned_free(p->bandGains);
    delete[] p->memoPoint;
    delete[] p->memoDivisor;
    delete[] p->memoActive;
    delete[] p->memoGain;
    delete[] p->memoCount;
    aligned_free(p->binGains);
    delete[] p->written;
    delete[] p->writing;
    delete p;
}

}  // namespace vrprocessor

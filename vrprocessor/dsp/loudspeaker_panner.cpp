/*
 * Builds a gain table for a loudspeaker layout once, then answers direction look-ups from it
 * without any trigonometry. Layouts of three or more become unit vectors, plus virtual poles where
 * the elevations call for them; triangulate() picks non-overlapping triangles, and every grid cell
 * stores the normalised gains and indices of its best triangle. Two loudspeakers take a separate
 * path that fills a one-column table from azimuth alone. Look-ups round the direction to a cell
 * and add its entries into the output, sharing out or dropping what falls on a virtual pole. That
 * step relies on virtual loudspeakers being numbered after the real ones.
 */
#include "vrprocessor/dsp/loudspeaker_panner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "vrprocessor/framework/loudspeaker_setup.h"

namespace vrprocessor {
namespace {

// Degrees to radians as the builder has always converted (single precision).
constexpr float kDegToRad = 0.017453289f;
constexpr int kMinLoudspeakers = 2;
constexpr int kMaxLoudspeakers = 26;
// A measured direction set is triangulated like a layout; its tables are built offline, so it
// may hold more points than the connection table of a loudspeaker layout.
constexpr int kMaxDirectionSet = 64;
constexpr int kRows = 180;                // azimuth 0..358 in 2-degree steps
constexpr int kTriangulatedColumns = 37;  // elevation -90..90 in 5-degree steps
// Loudspeakers at or above this elevation cover the pole; between the lower limit and it a
// virtual pole loudspeaker spreads its share; below the lower limit the share is dropped.
constexpr float kPoleCoveredDeg = 45.0f;
// Applied to the highest elevation as it stands and to the lowest one negated, so both poles
// follow the same limits.
constexpr float kPoleSpreadDeg = 20.0f;
// A triple flatter than this (volume over summed angles) is not a usable triangle.
constexpr double kMinTriangleMeasure = 0.01;
// Triples whose three angles sum to less than this are practically coincident; they count as flat
// instead of being divided by a sum near zero.
constexpr double kMinAngleSum = 1e-5;
// Tolerance of the arc-crossing test, radians.
constexpr double kCrossingTolerance = 0.01;
// A loudspeaker whose gains under a triangle are all above this lies inside it.
constexpr double kInsideTolerance = -0.001;
// Floor of a stored triangle gain: keeps every table gain strictly positive.
constexpr float kMinGain = 0.0001f;

using Vec3 = std::array<double, 3>;

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
// A zero vector stays zero instead of becoming NaN; arcs_cross() relies on this to recognise arcs
// in a common plane.
Vec3 normalised(const Vec3& a) {
    const double n = norm(a);
    if (n <= 0.0) return {0.0, 0.0, 0.0};
    return {a[0] / n, a[1] / n, a[2] / n};
}
// Expects unit vectors. The clamp is needed because rounding can push the dot product of two equal
// vectors just above 1, where acos returns NaN.
double angle_between(const Vec3& a, const Vec3& b) {
    return std::fabs(std::acos(std::clamp(dot(a, b), -1.0, 1.0)));
}

struct Speaker {
    Vec3 v;
    float elevation;  // degrees
};

// idx refers to the speaker list given to triangulate(), which may end with virtual poles. The
// corners are in ascending index order, not in a fixed winding, which the inverse does not depend
// on.
struct Triangle {
    int idx[3];
    double inv[3][3];  // inverse of the matrix whose rows are the three unit vectors
};

// Fills t.inv from the corners named by t.idx. Returns false, with inv untouched, when the three
// vectors are linearly dependent.
bool invert(const Speaker* s, Triangle& t) {
    const Vec3& a = s[t.idx[0]].v;
    const Vec3& b = s[t.idx[1]].v;
    const Vec3& c = s[t.idx[2]].v;
    const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0]);
    if (det == 0.0) return false;
    const double m[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Adjugate: cofactor of m[j][i].
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            // Taking the row and column indices cyclically gives each cofactor its sign, so no
            // alternating factor appears.
            t.inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    return true;
}

// Gains g with g·M = p, M the matrix of the triangle's unit vectors as rows.
void triangle_gains(const Triangle& t, const Vec3& p, double g[3]) {
    for (int j = 0; j < 3; ++j) g[j] = p[0] * t.inv[0][j] + p[1] * t.inv[1][j] + p[2] * t.inv[2][j];
}

// Tells whether the great-circle arcs i-j and k-l cross away from their ends. The planes of the
// two arcs meet in a line that pierces the sphere at two opposite points, and both are tried. A
// point lies on an arc when its angles to the two ends add up to the arc's length: on a 60 degree
// arc, 20 + 40 fits, while a point 20 degrees beyond one end gives 20 + 80 and fails.
bool arcs_cross(const Speaker* s, int i, int j, int k, int l) {
    const Vec3 n1 = cross(s[i].v, s[j].v);
    const Vec3 n2 = cross(s[k].v, s[l].v);
    const Vec3 line = normalised(cross(n1, n2));
    // Parallel normals mean both arcs lie on one great circle, which has no single crossing point;
    // such arcs count as not crossing.
    if (norm(line) == 0.0) return false;
    const double ij = angle_between(s[i].v, s[j].v);
    const double kl = angle_between(s[k].v, s[l].v);
    for (double sign : {1.0, -1.0}) {
        const Vec3 c = {sign * line[0], sign * line[1], sign * line[2]};
        const double ci = angle_between(c, s[i].v), cj = angle_between(c, s[j].v);
        const double ck = angle_between(c, s[k].v), cl = angle_between(c, s[l].v);
        if (ci > kCrossingTolerance && cj > kCrossingTolerance && ck > kCrossingTolerance &&
            cl > kCrossingTolerance && std::fabs(ij - (ci + cj)) < kCrossingTolerance &&
            std::fabs(kl - (ck + cl)) < kCrossingTolerance)
            return true;
    }
    return false;
}

// Starts from every usable triple, thins the connections until none of them cross, then keeps the
// triples whose three sides survived and which hold no other loudspeaker. The result may be empty.
std::vector<Triangle> triangulate(const std::vector<Speaker>& s, bool hemisphereRule) {
    const int n = static_cast<int>(s.size());
    std::vector<char> connected(static_cast<std::size_t>(n * n), 0);
    // Writes both halves of the matrix, so it stays symmetric and a connection can be tested with
    // its ends in either order.
    auto link = [&](int a, int b, char on) { connected[a * n + b] = connected[b * n + a] = on; };
    std::vector<Triangle> triangles;

    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const double angles = angle_between(s[i].v, s[j].v) +
                                      angle_between(s[i].v, s[k].v) + angle_between(s[j].v, s[k].v);
                double measure = 0.0;
                // The measure is the sine of k's angle to the plane through i and j, divided by
                // the summed sides. Three mutually perpendicular directions give 1 / 4.71, about
                // 0.21; three on the horizon give 0 and are skipped.
                if (angles > kMinAngleSum)
                    measure = std::fabs(dot(s[k].v, normalised(cross(s[i].v, s[j].v)))) / angles;
                if (measure <= kMinTriangleMeasure) continue;
                // A loudspeaker at exactly 0 degrees makes the product zero, so it may join
                // triangles on either side of the horizon.
                if (hemisphereRule && (s[i].elevation * s[j].elevation < 0.0f ||
                                       s[i].elevation * s[k].elevation < 0.0f ||
                                       s[j].elevation * s[k].elevation < 0.0f))
                    continue;
                triangles.push_back(Triangle{{i, j, k}, {}});
                link(i, j, 1);
                link(i, k, 1);
                link(j, k, 1);
            }

    struct Pair {
        int a, b;
        double angle;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (connected[i * n + j]) pairs.push_back({i, j, angle_between(s[i].v, s[j].v)});
    // The stable sort keeps equally long connections in index order, which makes the choice
    // repeatable: of two equal crossing diagonals, the one with the lower indices stays.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.angle < y.angle; });

    // Shorter connections win: every longer arc that crosses a kept one is removed.
    for (const Pair& p : pairs) {
        // An arc already removed by a shorter one must not remove others in turn.
        if (!connected[p.a * n + p.b]) continue;
        for (int k = 0; k < n; ++k)
            for (int l = k + 1; l < n; ++l) {
                if (!connected[k * n + l]) continue;
                // Arcs that share a loudspeaker meet there and are no conflict.
                if (k == p.a || k == p.b || l == p.a || l == p.b) continue;
                if (arcs_cross(s.data(), p.a, p.b, k, l)) link(k, l, 0);
            }
    }

    std::vector<Triangle> kept;
    for (Triangle t : triangles) {
        const int a = t.idx[0], b = t.idx[1], c = t.idx[2];
        if (!connected[a * n + b] || !connected[a * n + c] || !connected[b * n + c]) continue;
        // t is a copy, so the inverse is stored only in the triangles that are returned.
        if (!invert(s.data(), t)) continue;
        bool containsOther = false;
        for (int m = 0; m < n && !containsOther; ++m) {
            if (m == a || m == b || m == c) continue;
            double g[3];
            triangle_gains(t, s[m].v, g);
            // Gains that are all at or above about zero mean loudspeaker m lies within this
            // triangle or on its edge. Smaller triangles using m have to cover that area, so this
            // one goes.
            containsOther =
                g[0] >= kInsideTolerance && g[1] >= kInsideTolerance && g[2] >= kInsideTolerance;
        }
        if (!containsOther) kept.push_back(t);
    }
    return kept;
}

}  // namespace

// Tables are row-major with three entries per cell, starting at (row * columns + column) * 3. For
// 30 degrees azimuth and 0 elevation in a triangulated table that is (15 * 37 + 18) * 3 = 1719. An
// index of count or more names a virtual pole. The weight vectors are filled only in kPoleSpread
// mode.
struct LoudspeakerPanner {
    int dimensionality = 0;
    int count = 0;
    int topMode = kPoleReal;
    int bottomMode = kPoleReal;
    int topIndex = -1;
    int bottomIndex = -1;
    std::vector<float> topWeights;     // count
    std::vector<float> bottomWeights;  // count
    float maxElevation = 90.0f;
    float minElevation = -90.0f;
    int columns = kTriangulatedColumns;
    int triangleCount = 0;
    std::vector<float> gains;  // kRows x columns x 3
    std::vector<int> indices;  // kRows x columns x 3; -1 for an unused entry
};

namespace {

// Pair table: both gains solve the two-dimensional panning equation for a direction folded to the
// front and limited to the arc between the loudspeakers. The single column makes look-ups ignore
// elevation.
LoudspeakerPanner* build_pair(const float* azimuths) {
    auto* p = new (std::nothrow) LoudspeakerPanner;
    if (!p) return nullptr;
    p->dimensionality = 1;
    p->count = 2;
    p->columns = 1;
    p->gains.assign(kRows * 3, 0.0f);
    p->indices.assign(kRows * 3, -1);
    const double a0 = azimuths[0] * kDegToRad;
    const double a1 = azimuths[1] * kDegToRad;
    // Determinant of the pair, sin(a1 - a0); it is zero for coincident or opposite loudspeakers,
    // so those must be refused before this function is called.
    const double d = std::cos(a0) * std::sin(a1) - std::sin(a0) * std::cos(a1);
    for (int r = 0; r < kRows; ++r) {
        double a = static_cast<float>(2 * r) * kDegToRad;
        // Wraps to -180..180 degrees, then mirrors the rear half to the front: 210 becomes -150
        // and then -30.
        if (a > M_PI) a -= 2.0 * M_PI;
        if (a > M_PI / 2) a = M_PI - a;
        if (a < -M_PI / 2) a = -M_PI - a;
        // Needs azimuths[1] not to exceed azimuths[0], as clamp requires ordered limits.
        // Directions outside the pair go fully to the nearer loudspeaker: with 30 and -30, a
        // source at 90 is held at 30 and gets gains 1 and 0.
        a = std::clamp(a, a1, a0);
        double g0 = (std::sin(a1) * std::cos(a) - std::cos(a1) * std::sin(a)) / d;
        double g1 = (std::cos(a0) * std::sin(a) - std::sin(a0) * std::cos(a)) / d;
        g0 = std::max(g0, 0.0);
        g1 = std::max(g1, 0.0);
        // Scales the squared gains to sum to 1, so power stays constant across the arc.
        const double n = std::sqrt(g0 * g0 + g1 * g1);
        if (n > 0.0) {
            g0 /= n;
            g1 /= n;
        }
        p->gains[r * 3 + 0] = static_cast<float>(g0);
        p->gains[r * 3 + 1] = static_cast<float>(g1);
        p->indices[r * 3 + 0] = 0;
        p->indices[r * 3 + 1] = 1;
    }
    return p;
}

// Gives every real loudspeaker that shares a triangle with the pole an equal weight, with the
// weights summing to 1; four neighbours get 0.25 each. The weights stay zero when no triangle with
// a real corner touches the pole.
void spread_weights(const std::vector<Triangle>& triangles, int pole, int count,
                    std::vector<float>& weights) {
    weights.assign(static_cast<std::size_t>(count), 0.0f);
    std::vector<char> marked(static_cast<std::size_t>(count), 0);
    for (const Triangle& t : triangles) {
        if (t.idx[0] != pole && t.idx[1] != pole && t.idx[2] != pole) continue;
        // Indices from count upwards are virtual poles and have no output to receive a share.
        for (int i : t.idx)
            if (i < count) marked[i] = 1;
    }
    int n = 0;
    for (char m : marked) n += m;
    if (n == 0) return;
    for (int i = 0; i < count; ++i)
        if (marked[i]) weights[i] = 1.0f / static_cast<float>(n);
}

// Common path of all create functions. *holder is cleared first, so each early return leaves null;
// on success the caller owns the panner and releases it with loudspeaker_panner_free().
void build_panner(LoudspeakerPanner** holder, const float* azimuths, const float* elevations,
                  int count, int useVirtual, int variant, int maxCount) {
    *holder = nullptr;
    if (count < kMinLoudspeakers || count > maxCount) return;
    if (count == 2) {
        if (check_loudspeaker_geometry(azimuths, elevations, 2) == kGeometryOk)
            *holder = build_pair(azimuths);
        return;
    }

    // Any variant other than 0 drops the hemisphere rule and also overrides useVirtual.
    const bool hemisphereRule = variant == 0;
    const bool virtualPoles = variant == 0 && useVirtual != 0;
    auto* p = new (std::nothrow) LoudspeakerPanner;
    if (!p) return;
    p->count = count;

    const float highest = *std::max_element(elevations, elevations + count);
    const float lowest = *std::min_element(elevations, elevations + count);
    if (virtualPoles) {
        p->topMode = kPoleDropped;
        p->maxElevation = highest;
        // Later tests override earlier ones, and the comma keeps both assignments under the
        // condition. A highest elevation of 10 stays dropped with look-ups limited to 10; 30 gives
        // spread with the limit back at 90; 50 passes here too, which restores 90 before the next
        // test selects the real mode.
        if (highest >= kPoleSpreadDeg) p->topMode = kPoleSpread, p->maxElevation = 90.0f;
        if (highest >= kPoleCoveredDeg) p->topMode = kPoleReal;
        p->bottomMode = kPoleDropped;
        p->minElevation = lowest;
        if (lowest <= -kPoleSpreadDeg) p->bottomMode = kPoleSpread, p->minElevation = -90.0f;
        if (lowest <= -kPoleCoveredDeg) p->bottomMode = kPoleReal;
    }

    std::vector<Speaker> speakers;
    for (int i = 0; i < count; ++i) {
        const double az = azimuths[i] * kDegToRad;
        const double el = elevations[i] * kDegToRad;
        speakers.push_back(
            {{std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)},
             elevations[i]});
    }
    // Virtual poles are appended after the real loudspeakers, so real indices match the caller's
    // order and index < count identifies them.
    if (p->topMode != kPoleReal) {
        p->topIndex = static_cast<int>(speakers.size());
        speakers.push_back({{0.0, 0.0, 1.0}, 90.0f});
    }
    if (p->bottomMode != kPoleReal) {
        p->bottomIndex = static_cast<int>(speakers.size());
        speakers.push_back({{0.0, 0.0, -1.0}, -90.0f});
    }

    const std::vector<Triangle> triangles = triangulate(speakers, hemisphereRule);
    // Reached, for example, by a purely horizontal layout built without virtual poles, since each
    // triple is then flat.
    if (triangles.empty()) {
        delete p;
        return;
    }
    p->triangleCount = static_cast<int>(triangles.size());

    p->gains.assign(kRows * kTriangulatedColumns * 3, 0.0f);
    p->indices.assign(kRows * kTriangulatedColumns * 3, -1);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kTriangulatedColumns; ++c) {
            const double az = static_cast<float>(2 * r) * kDegToRad;
            const double el = static_cast<float>(5 * c - 90) * kDegToRad;
            const Vec3 dir = {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el),
                              std::sin(el)};
            const Triangle* best = nullptr;
            double bestGains[3] = {0, 0, 0};
            double bestMin = 0.0;
            for (const Triangle& t : triangles) {
                double g[3];
                triangle_gains(t, dir, g);
                const double lowestGain = std::min({g[0], g[1], g[2]});
                // Picks the triangle whose smallest gain is largest. Inside a triangle that
                // minimum is not negative; for a direction outside all of them the least negative
                // one wins, so every cell gets a triangle. Ties keep the first.
                if (!best || lowestGain > bestMin) {
                    best = &t;
                    bestMin = lowestGain;
                    std::copy(g, g + 3, bestGains);
                }
            }
            const double n = std::sqrt(bestGains[0] * bestGains[0] + bestGains[1] * bestGains[1] +
                                       bestGains[2] * bestGains[2]);
            const std::size_t cell = (static_cast<std::size_t>(r) * kTriangulatedColumns + c) * 3;
            for (int k = 0; k < 3; ++k) {
                float g = n > 0.0 ? static_cast<float>(bestGains[k] / n) : 0.0f;
                // The floor comes after the normalisation and also replaces negative gains. A
                // direction exactly on a loudspeaker is stored as 1, 0.0001 and 0.0001.
                if (g < kMinGain) g = kMinGain;
                p->gains[cell + k] = g;
                p->indices[cell + k] = best->idx[k];
            }
        }

    // Only the spread mode needs weights; a dropped pole leaves them empty, and look-ups test the
    // mode before reading them.
    if (p->topMode == kPoleSpread) spread_weights(triangles, p->topIndex, count, p->topWeights);
    if (p->bottomMode == kPoleSpread)
        spread_weights(triangles, p->bottomIndex, count, p->bottomWeights);
    *holder = p;
}

}  // namespace

void loudspeaker_panner_build(LoudspeakerPanner** holder, const float* azimuths,
                              const float* elevations, int count, int useVirtual, int variant) {
    build_panner(holder, azimuths, elevations, count, useVirtual, variant, kMaxLoudspeakers);
}

// Passing variant 1 and no virtual poles keeps every table index below count, so each entry refers
// to a measured direction.
void loudspeaker_panner_create_direction_set(LoudspeakerPanner** holder, const float* azimuths,
                                             const float* elevations, int count) {
    build_panner(holder, azimuths, elevations, count, 0, 1, kMaxDirectionSet);
}

void loudspeaker_panner_create(LoudspeakerPanner** holder, const float* azimuths,
                               const float* elevations, int count, int useVirtual) {
    loudspeaker_panner_build(holder, azimuths, elevations, count, useVirtual, 0);
}

void loudspeaker_panner_create_b(LoudspeakerPanner** holder, const float* azimuths,
                                 const float* elevations, int count) {
    loudspeaker_panner_build(holder, azimuths, elevations, count, 0, 1);
}

// Rounds the direction to the nearest cell without interpolating between cells. A null panner
// leaves gains untouched, whereas a non-finite direction clears them.
void loudspeaker_panner_gains(const LoudspeakerPanner* p, float azimuth, float elevation,
                              float* gains) {
    if (!p) return;
    std::fill(gains, gains + p->count, 0.0f);
    if (!std::isfinite(azimuth) || !std::isfinite(elevation)) return;

    // Row: nearest 2-degree step, wrapped with a non-negative modulo so that any finite azimuth
    // lands inside the table. Steps in integer range (every real azimuth) wrap by an integer
    // modulo, which equals fmod of the truncated step there and costs far less per band.
    const float step = azimuth / 2.0f + 180.0f + 0.5f;
    double row;
    // Converting a float outside int range is undefined, hence the limit of 2^31. An azimuth of
    // -30 gives step 165.5 and row 165, which is 330 degrees; 30 gives 195.5, which wraps to row
    // 15.
    if (std::fabs(step) < 2147483648.0f) {
        int r = static_cast<int>(step) % kRows;
        if (r < 0) r += kRows;
        row = r;
    } else {
        row = std::fmod(std::trunc(static_cast<double>(step)), kRows);
        if (row < 0.0) row += kRows;
    }
    int column = 0;
    if (p->dimensionality == 0) {
        // Limiting the elevation first keeps a dropped pole from swallowing most of the signal:
        // with 10 as the highest loudspeaker, a source at 80 is looked up at 10.
        const float el = std::clamp(elevation, p->minElevation, p->maxElevation);
        // Elevation 12 gives 20.9 and so column 20, the 10 degree column.
        column = std::clamp(static_cast<int>(el / 5.0f + 18.0f + 0.5f), 0, p->columns - 1);
    }
    const std::size_t cell = (static_cast<std::size_t>(row) * p->columns + column) * 3;
    // The third entry of a pair cell is unused and holds index -1.
    const int entries = p->dimensionality == 1 ? 2 : 3;
    for (int k = 0; k < entries; ++k) {
        const int index = p->indices[cell + k];
        const float g = p->gains[cell + k];
        if (index >= 0 && index < p->count) {
            // Adds rather than assigns, because a spread pole may contribute to a loudspeaker that
            // is also a corner of the same triangle. The share of a dropped pole matches no branch
            // and is left out.
            gains[index] += g;
        } else if (index == p->topIndex && p->topMode == kPoleSpread) {
            for (int i = 0; i < p->count; ++i) gains[i] += g * p->topWeights[i];
        } else if (index == p->bottomIndex && p->bottomMode == kPoleSpread) {
            for (int i = 0; i < p->count; ++i) gains[i] += g * p->bottomWeights[i];
        }
    }
}

void loudspeaker_panner_free(LoudspeakerPanner* panner) {
    delete panner;
}

// A null panner yields an all-zero record, recognisable by its count of 0.
LoudspeakerPannerInfo loudspeaker_panner_info(const LoudspeakerPanner* p) {
    if (!p) return {};
    return {p->dimensionality, p->count,        p->topMode,      p->bottomMode,
            p->maxElevation,   p->minElevation, p->triangleCount};
}

// Returns the stored entries before pole handling, so indices may name virtual poles (count or
// above), and the third entry of a pair cell is gain 0 with index -1. The outputs are not written
// when it returns false.
bool loudspeaker_panner_cell(const LoudspeakerPanner* p, int row, int column, float* gains,
                             int* indices) {
    if (!p || row < 0 || row >= kRows || column < 0 || column >= p->columns) return false;
    const std::size_t cell = (static_cast<std::size_t>(row) * p->columns + column) * 3;
    for (int k = 0; k < 3; ++k) {
        gains[k] = p->gains[cell + k];
        indices[k] = p->indices[cell + k];
    }
    return true;
}

}  // namespace vrprocessor

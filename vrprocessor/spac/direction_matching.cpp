/*
 * Pairs two sets of directions, such as loudspeaker layouts, by greedy choice on the cosine of the
 * angle between them. match_direction_sets wraps and sorts both sets, fills a matrix with one row
 * per target and one column per source, and lets the smaller set drive the pairing. The pairing
 * works in sorted positions, which are translated back to the caller's indices at the very end.
 * Sorting also settles ties, since among near-equal candidates the earlier azimuth usually stays.
 */
#include "vrprocessor/spac/direction_matching.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vrprocessor {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Preference for sources above (more sources) or below (fewer sources) the horizon.
constexpr double kHemispherePreference = 0.01;
// Similarities closer than this count as equal.
constexpr double kTie = 1e-4;
// Marks a used row or column of the similarity matrix.
constexpr double kUsed = -2.0;

// Brings an azimuth into the range above -180 up to and including 180: 270 becomes -90, and -180
// becomes 180. After fmod the magnitude is below 360, so one correction is enough.
float wrap_azimuth(float azimuth) {
    float a = std::fmod(azimuth, 360.0f);
    if (a <= -180.0f) a += 360.0f;
    if (a > 180.0f) a -= 360.0f;
    return a;
}

// All vectors share the sorted position as index; order is the only way back to the caller's
// numbering.
struct SortedSet {
    std::vector<float> azimuth, elevation;
    std::vector<int> order;  // sorted position -> caller's index
    std::vector<double> x, y, z;
};

SortedSet sorted_set(const float* azimuth, const float* elevation, int count) {
    SortedSet s;
    const auto n = static_cast<std::size_t>(count);
    s.azimuth.resize(n);
    s.elevation.resize(n);
    s.order.resize(n);
    sort_directions_by_azimuth(azimuth, elevation, s.azimuth.data(), s.elevation.data(),
                               s.order.data(), count);
    for (std::size_t i = 0; i < n; ++i) {
        // Unit vectors make the later dot product equal to the cosine of the angle between two
        // directions, with no division by lengths.
        const double a = s.azimuth[i] * kDegToRad;
        const double e = s.elevation[i] * kDegToRad;
        s.x.push_back(std::cos(e) * std::cos(a));
        s.y.push_back(std::cos(e) * std::sin(a));
        s.z.push_back(std::sin(e));
    }
    return s;
}

class Matrix {
public:
    Matrix(int rows, int columns)
        : columns_(columns), v_(static_cast<std::size_t>(rows) * columns, 0.0) {}
    double& at(int row, int column) {
        return v_[static_cast<std::size_t>(row) * columns_ + column];
    }

private:
    int columns_;
    std::vector<double> v_;
};

struct Pair {
    int source;  // sorted positions
    int target;
};

// After greedy pairing with at least as many sources as targets: a pair of mirror-image targets
// gets mirror-image sources when an unpaired source makes that possible. Exact comparisons: the
// sets come from tables where mirror images are written as exact negatives.
void repair_symmetry(std::vector<Pair>& pairs, const SortedSet& src, const SortedSet& tgt,
                     std::vector<char>& sourceUsed) {
    const int sourceCount = static_cast<int>(src.azimuth.size());
    for (std::size_t p = 0; p < pairs.size(); ++p)
        for (std::size_t q = p + 1; q < pairs.size(); ++q) {
            // Read afresh for each q, because an earlier exchange may already have given either
            // pair another source.
            const int tp = pairs[p].target, tq = pairs[q].target;
            const int sp = pairs[p].source, sq = pairs[q].source;
            const bool mirroredTargets =
                tgt.azimuth[tp] == -tgt.azimuth[tq] && tgt.elevation[tp] == tgt.elevation[tq];
            if (!mirroredTargets || src.azimuth[sp] == -src.azimuth[sq]) continue;
            // Targets at -100 and 100 with level sources at -110, -90, 90 and 110 show the need.
            // All the nearest distances tie at 10 degrees, so the greedy pass takes the first
            // candidates, -110 and 90. The free source -90 mirrors 90 and replaces -110, which
            // becomes free for later pairs. The break limits each visit to one exchange.
            for (int s = 0; s < sourceCount; ++s) {
                if (sourceUsed[s]) continue;
                if (src.azimuth[s] == -src.azimuth[sp] && src.elevation[s] == src.elevation[sp]) {
                    sourceUsed[sq] = 0;
                    sourceUsed[s] = 1;
                    pairs[q].source = s;
                    break;
                }
                if (src.azimuth[s] == -src.azimuth[sq] && src.elevation[s] == src.elevation[sq]) {
                    sourceUsed[sp] = 0;
                    sourceUsed[s] = 1;
                    pairs[p].source = s;
                    break;
                }
            }
        }
}

// More sources than targets (or as many): every round pairs the target row whose best source
// is the best overall.
std::vector<Pair> pair_by_targets(Matrix& k, const SortedSet& src, const SortedSet& tgt,
                                  int pairCount) {
    const int sources = static_cast<int>(src.azimuth.size());
    const int targets = static_cast<int>(tgt.azimuth.size());
    // The bonus outweighs small differences in angle: a raised source with similarity 0.980 counts
    // as 0.990 and beats a level one at 0.985.
    for (int t = 0; t < targets; ++t)
        for (int s = 0; s < sources; ++s)
            if (src.elevation[s] > 0.0f) k.at(t, s) += kHemispherePreference;

    std::vector<char> sourceUsed(static_cast<std::size_t>(sources), 0);
    std::vector<Pair> pairs;
    for (int round = 0; round < pairCount; ++round) {
        double overall = kUsed;
        Pair chosen{-1, -1};
        for (int t = 0; t < targets; ++t) {
            double best = kUsed;
            int bestSource = -1;
            // A candidate must win by more than kTie, so rounding noise cannot decide and the
            // first of several near-equal sources is kept. Used entries hold -2, below any cosine,
            // and can never pass this test.
            for (int s = 0; s < sources; ++s)
                if (k.at(t, s) > best + kTie) {
                    best = k.at(t, s);
                    bestSource = s;
                }
            if (bestSource >= 0 && best > overall + kTie) {
                overall = best;
                chosen = {bestSource, t};
            }
        }
        if (chosen.target < 0) break;
        // Striking out the source's column and the target's row keeps either from being paired
        // twice.
        for (int t = 0; t < targets; ++t) k.at(t, chosen.source) = kUsed;
        for (int s = 0; s < sources; ++s) k.at(chosen.target, s) = kUsed;
        sourceUsed[chosen.source] = 1;
        pairs.push_back(chosen);
    }
    repair_symmetry(pairs, src, tgt, sourceUsed);
    return pairs;
}

// Fewer sources than targets: every round pairs the source column whose best target is the best
// overall; near-ties go to the target whose elevation is closer.
std::vector<Pair> pair_by_sources(Matrix& k, const SortedSet& src, const SortedSet& tgt,
                                  int pairCount) {
    const int sources = static_cast<int>(src.azimuth.size());
    const int targets = static_cast<int>(tgt.azimuth.size());
    // The preference is reversed compared with pair_by_targets: here sources below the horizon get
    // the bonus.
    for (int t = 0; t < targets; ++t)
        for (int s = 0; s < sources; ++s)
            if (src.elevation[s] < 0.0f) k.at(t, s) += kHemispherePreference;
    auto elevationMatch = [&](int t, int s) {
        return std::cos((tgt.elevation[t] - src.elevation[s]) * kDegToRad);
    };

    std::vector<Pair> pairs;
    for (int round = 0; round < pairCount; ++round) {
        double overall = kUsed;
        Pair chosen{-1, -1};
        for (int s = 0; s < sources; ++s) {
            double best = kUsed;
            int bestTarget = -1;
            for (int t = 0; t < targets; ++t) {
                const double v = k.at(t, s);
                const bool better = v > best + kTie;
                // For a source at azimuth 0, elevation 0, the targets (0, 10) and (10, 0) are both
                // 10 degrees away. The first is met first, but the second has elevation match 1
                // against 0.985 and takes over. The bestTarget test comes first because
                // elevationMatch would otherwise index with -1.
                const bool tieCloserInElevation =
                    bestTarget >= 0 && std::fabs(v - best) <= kTie &&
                    elevationMatch(t, s) > elevationMatch(bestTarget, s) + kTie;
                if (better || tieCloserInElevation) {
                    // After a tie decided by elevation, v may lie slightly below the old best, by
                    // at most kTie.
                    best = v;
                    bestTarget = t;
                }
            }
            if (bestTarget >= 0 && best > overall + kTie) {
                overall = best;
                chosen = {s, bestTarget};
            }
        }
        if (chosen.source < 0) break;
        for (int t = 0; t < targets; ++t) k.at(t, chosen.source) = kUsed;
        for (int s = 0; s < sources; ++s) k.at(chosen.target, s) = kUsed;
        pairs.push_back(chosen);
    }
    return pairs;
}

}  // namespace

// Equal azimuths keep the caller's order thanks to the stable sort. The sorted arrays must not
// overlap the inputs, which are still being read while the results are written. NaN azimuths are
// not allowed, as they break the ordering std::stable_sort relies on.
void sort_directions_by_azimuth(const float* azimuth, const float* elevation, float* sortedAzimuth,
                                float* sortedElevation, int* order, int count) {
    if (count <= 0) return;
    std::iota(order, order + count, 0);
    std::stable_sort(order, order + count, [&](int a, int b) { return azimuth[a] < azimuth[b]; });
    for (int i = 0; i < count; ++i) {
        sortedAzimuth[i] = azimuth[order[i]];
        sortedElevation[i] = elevation[order[i]];
    }
}

// Leaves the values in place and sorts only their indices: {3, 1, 2} gives the order {1, 2, 0}. As
// above, equal values keep their order and NaN is not permitted.
void order_by_value(const float* values, int* order, int count) {
    if (count <= 0) return;
    std::iota(order, order + count, 0);
    std::stable_sort(order, order + count, [&](int a, int b) { return values[a] < values[b]; });
}

void match_direction_sets(float* sourceAzimuth, const float* sourceElevation, int sourceCount,
                          float* targetAzimuth, const float* targetElevation, int targetCount,
                          int* sourceOut, int* targetOut, int pairCount) {
    if (sourceCount <= 0 || targetCount <= 0 || pairCount <= 0) return;
    // Neither set can supply more pairs than it has members, so the request is cut to the smallest
    // of the three counts.
    pairCount = std::min({pairCount, sourceCount, targetCount});
    // The wrapped azimuths are written back, so the caller's arrays change even though their order
    // does not.
    for (int i = 0; i < sourceCount; ++i) sourceAzimuth[i] = wrap_azimuth(sourceAzimuth[i]);
    for (int i = 0; i < targetCount; ++i) targetAzimuth[i] = wrap_azimuth(targetAzimuth[i]);

    const SortedSet src = sorted_set(sourceAzimuth, sourceElevation, sourceCount);
    const SortedSet tgt = sorted_set(targetAzimuth, targetElevation, targetCount);
    Matrix k(targetCount, sourceCount);
    for (int t = 0; t < targetCount; ++t)
        for (int s = 0; s < sourceCount; ++s)
            k.at(t, s) = tgt.x[t] * src.x[s] + tgt.y[t] * src.y[s] + tgt.z[t] * src.z[s];

    // Equal counts go to pair_by_targets, and with them its preference for raised sources.
    const std::vector<Pair> pairs = sourceCount >= targetCount
                                        ? pair_by_targets(k, src, tgt, pairCount)
                                        : pair_by_sources(k, src, tgt, pairCount);
    // Pairs come out in the order they were chosen, not by index. Only the entries for pairs
    // actually formed are written; anything beyond them in the output arrays keeps its earlier
    // contents.
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        sourceOut[p] = src.order[pairs[p].source];
        targetOut[p] = tgt.order[pairs[p].target];
    }
}

}  // namespace vrprocessor

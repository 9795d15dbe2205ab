#include "vrprocessor/spac/triangle_lookup.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/dsp/loudspeaker_panner.h"

namespace vrprocessor {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Each member's direction is nudged by index x 1e-20 rad so that no two unit vectors are bit-equal
// in principle; at double precision the nudge is below rounding, so it changes nothing in practice.
constexpr double kMemberNudge = 1e-20;
// Ordering the three picks: a pick must be this much closer (dot product) to win outright; within
// it, the larger panning gain decides.
constexpr double kCloserBy = 0.001;
// Marks a pick already placed in the cell.
constexpr double kPlaced = -2.0;
constexpr double kUnplaceable = -1.999;

struct Vec3 {
    double x, y, z;
};

Vec3 unit_vector(double azimuthRad, double elevationRad) {
    return {std::cos(elevationRad) * std::cos(azimuthRad),
            std::cos(elevationRad) * std::sin(azimuthRad), std::sin(elevationRad)};
}

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Three picks by repeated maximum search over the scratch gains: each search starts below every
// gain, takes the first member strictly above the best so far and zeroes it, so with fewer than
// three positive gains the later picks fall on the lowest-indexed zero gain.
void pick_three(std::vector<float>& gains, int picks[3], float pickGains[3]) {
    for (int p = 0; p < 3; ++p) {
        float best = -1.0f;
        int index = 0;
        for (int m = 0; m < static_cast<int>(gains.size()); ++m)
            if (gains[m] > best) {
                best = gains[m];
                index = m;
            }
        picks[p] = index;
        pickGains[p] = best;
        gains[index] = 0.0f;
    }
}

// Orders the picks by closeness to `direction`, closest first.
void order_by_closeness(const std::vector<Vec3>& members, const Vec3& direction, const int picks[3],
                        const float pickGains[3], uint8_t* cell) {
    double d[3];
    for (int p = 0; p < 3; ++p) d[p] = dot(members[picks[p]], direction);
    for (int round = 0; round < 3; ++round) {
        int choice = -1;
        double choiceD = kPlaced;
        float choiceGain = -1.0f;
        if (d[0] > kUnplaceable) {
            choice = 0;
            choiceD = d[0];
            choiceGain = pickGains[0];
        }
        for (int p = 1; p < 3; ++p) {
            if (d[p] <= kUnplaceable) continue;
            if (d[p] >= choiceD + kCloserBy || (d[p] >= choiceD && pickGains[p] > choiceGain)) {
                choice = p;
                choiceD = d[p];
                choiceGain = pickGains[p];
            }
        }
        if (choice < 0) choice = 0;  // unreachable: one pick is always left unplaced
        cell[round] = static_cast<uint8_t>(picks[choice]);
        d[choice] = kPlaced;
    }
}

float finite_or_zero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

void triangle_lookup_build(TriangleLookup** out, const float* azimuthDeg, const float* elevationDeg,
                           int count) {
    *out = nullptr;
    if (!azimuthDeg || !elevationDeg || count < 1) return;
    LoudspeakerPanner* panner = nullptr;
    // No hemisphere rule and no virtual poles: an array's rings lie above and below the horizon,
    // and its triangles must span it.
    loudspeaker_panner_create_b(&panner, azimuthDeg, elevationDeg, count);
    if (!panner) return;

    auto* lookup = new (std::nothrow) TriangleLookup;
    if (!lookup) {
        loudspeaker_panner_free(panner);
        return;
    }
    lookup->panner = panner;
    lookup->memberCount = count;
    lookup->gains.assign(static_cast<std::size_t>(count), 0.0f);
    lookup->cells.assign(static_cast<std::size_t>(TriangleLookup::kAzimuthCells) *
                             TriangleLookup::kElevationCells * 3,
                         0);

    std::vector<Vec3> members(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        members[i] = unit_vector(azimuthDeg[i] * kDegToRad + i * kMemberNudge,
                                 elevationDeg[i] * kDegToRad + i * kMemberNudge);

    // The cells' unit vectors from the sines and cosines of their whole-degree angles, each
    // taken once.
    std::vector<double> cosAzimuth(TriangleLookup::kAzimuthCells);
    std::vector<double> sinAzimuth(TriangleLookup::kAzimuthCells);
    std::vector<double> cosElevation(TriangleLookup::kElevationCells);
    std::vector<double> sinElevation(TriangleLookup::kElevationCells);
    for (int a = 0; a < TriangleLookup::kAzimuthCells; ++a) {
        cosAzimuth[a] = std::cos(a * kDegToRad);
        sinAzimuth[a] = std::sin(a * kDegToRad);
    }
    for (int e = -90; e <= 90; ++e) {
        cosElevation[e + 90] = std::cos(e * kDegToRad);
        sinElevation[e + 90] = std::sin(e * kDegToRad);
    }

    // Neighbouring cells mostly share a panner cell: the picks of the same gains are the same.
    std::vector<float> lastGains;
    int picks[3] = {0, 0, 0};
    float pickGains[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < TriangleLookup::kAzimuthCells; ++a)
        for (int e = -90; e <= 90; ++e) {
            loudspeaker_panner_gains(panner, static_cast<float>(a), static_cast<float>(e),
                                     lookup->gains.data());
            if (lastGains.empty() || lookup->gains != lastGains) {
                lastGains = lookup->gains;
                pick_three(lookup->gains, picks, pickGains);
            }
            const Vec3 direction = {cosElevation[e + 90] * cosAzimuth[a],
                                    cosElevation[e + 90] * sinAzimuth[a], sinElevation[e + 90]};
            const std::size_t cell =
                (static_cast<std::size_t>(a) * TriangleLookup::kElevationCells + (e + 90)) * 3;
            order_by_closeness(members, direction, picks, pickGains, &lookup->cells[cell]);
        }
    *out = lookup;
}

int triangle_lookup_cell(float azimuthDeg, float elevationDeg) {
    // Nearest whole degree. fmod keeps any finite azimuth inside one turn, so the rounding below
    // always lands on 0..359, however far outside the azimuth lies; an azimuth already inside
    // (every one the analysis gives) skips the slow fmod, which would return it unchanged.
    const double raw = static_cast<double>(finite_or_zero(azimuthDeg));
    const double azimuth = std::fabs(raw) < 360.0 ? raw : std::fmod(raw, 360.0);
    const double elevation =
        std::clamp(static_cast<double>(finite_or_zero(elevationDeg)), -90.0, 90.0);
    const int a = static_cast<int>(azimuth + 360.5) % TriangleLookup::kAzimuthCells;
    const int e = static_cast<int>(elevation + 90.5);
    return a * TriangleLookup::kElevationCells + e;
}

void triangle_lookup_query(TriangleLookup* lookup, float azimuthDeg, float elevationDeg,
                           float gains[3], int members[3]) {
    const float azimuth = finite_or_zero(azimuthDeg);
    const float elevation = finite_or_zero(elevationDeg);
    loudspeaker_panner_gains(lookup->panner, azimuth, elevation, lookup->gains.data());
    const uint8_t* cell =
        &lookup->cells[static_cast<std::size_t>(triangle_lookup_cell(azimuth, elevation)) * 3];
    for (int k = 0; k < 3; ++k) {
        members[k] = cell[k];
        gains[k] = lookup->gains[cell[k]];
    }
}

void triangle_lookup_free(TriangleLookup* lookup) {
    if (!lookup) return;
    loudspeaker_panner_free(lookup->panner);
    delete lookup;
}

}  // namespace vrprocessor

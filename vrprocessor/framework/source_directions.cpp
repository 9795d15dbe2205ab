/*
 * Keeps per-channel directions in parallel arrays inside one struct, which the caller holds from
 * create until free. Angles enter and leave in degrees but are stored in radians. The set
 * directions and the rotated ones lie in separate arrays, so filling the rotated pair leaves the
 * input intact.
 */
#include "vrprocessor/framework/source_directions.h"

#include <algorithm>
#include <new>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"

namespace vrprocessor {
namespace {

// Direct ratio every channel starts from.
constexpr float kDefaultValue = 0.83f;

}  // namespace

SourceDirections* source_directions_create(int count) {
    if (count < 0) return nullptr;
    auto* sd = new (std::nothrow) SourceDirections;
    if (!sd) return nullptr;
    const auto n = static_cast<std::size_t>(count);
    sd->count = count;
    // Each array gets exactly count entries, because the index checks in get and set test
    // sd->count and not the array sizes.
    for (auto* v : {&sd->azimuth, &sd->elevation, &sd->rotatedAzimuth, &sd->rotatedElevation,
                    &sd->x, &sd->y, &sd->z, &sd->value, &sd->distance, &sd->energy})
        v->assign(n, 0.0f);
    for (auto& v : sd->channelEnergy) v.assign(n, 0.0f);
    sd->delayA.assign(n, 0);
    sd->delayB.assign(n, 0);
    source_directions_reset(sd, count);
    return sd;
}

void source_directions_reset(SourceDirections* sd, int count) {
    if (!sd) return;
    // Clamps to the allocated channels: with 4 allocated, a count of 6 gives n = 4 and a count of
    // -1 gives n = 0.
    const int n = std::min(std::max(count, 0), sd->count);
    std::fill_n(sd->value.begin(), n, kDefaultValue);
    std::fill_n(sd->distance.begin(), n, 1.0f);
    std::fill_n(sd->azimuth.begin(), n, 0.0f);
    std::fill_n(sd->elevation.begin(), n, 0.0f);
    // The default table is looked up by the given count, as the renderers expect, but only the
    // allocated channels are written.
    if (count == n) default_loudspeaker_positions(sd->azimuth.data(), sd->elevation.data(), n);
}

void source_directions_get(const SourceDirections* sd, int index, float* azimuthDeg,
                           float* elevationDeg, float* distance) {
    if (!sd || index < 0 || index >= sd->count) return;
    *azimuthDeg = rad_to_deg(sd->azimuth[index]);
    *elevationDeg = rad_to_deg(sd->elevation[index]);
    *distance = sd->distance[index];
}

void source_directions_set(SourceDirections* sd, int index, float azimuthDeg, float elevationDeg,
                           float distance) {
    if (!sd || index < 0 || index >= sd->count) return;
    sd->distance[index] = distance;
    // The rotated arrays keep their old values here; they follow only once a rotation or the
    // unrotated copy runs again.
    sd->azimuth[index] = deg_to_rad(azimuthDeg);
    sd->elevation[index] = deg_to_rad(elevationDeg);
}

void source_directions_copy_unrotated(SourceDirections* sd, int count) {
    if (!sd) return;
    // The same clamp as in reset keeps both copies inside the arrays.
    const int n = std::min(std::max(count, 0), sd->count);
    std::copy_n(sd->azimuth.begin(), n, sd->rotatedAzimuth.begin());
    std::copy_n(sd->elevation.begin(), n, sd->rotatedElevation.begin());
}

void source_directions_free(SourceDirections* sd) {
    delete sd;
}

}  // namespace vrprocessor

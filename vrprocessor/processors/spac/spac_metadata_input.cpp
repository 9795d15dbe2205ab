/*
 * Checks direction metadata against the expected shape and copies it into engine state without
 * resizing anything. A configuration is tested by spac_config_fits and applied separately by
 * spac_apply_config, which relies on the vector lengths and filters only the values. Block
 * metadata is tested and copied in one call, with the tests ahead of the first write.
 */
#include "vrprocessor/processors/spac/spac_metadata_input.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/framework/spac_metadata.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_synthesis.h"

namespace vrprocessor {
namespace {

// The match is exact, so a vector that is too long is refused as well.
bool sized(const std::vector<float>& v, int n) {
    return static_cast<int>(v.size()) == n;
}

bool rows_sized(const std::vector<std::vector<float>>& m, int rows, int columns) {
    if (static_cast<int>(m.size()) != rows) return false;
    for (const auto& row : m)
        if (!sized(row, columns)) return false;
    return true;
}

// A stream gain as the synthesis takes it: 0 for NaN or an infinity, else within
// +-kSpacMaxStreamGain, so that neither the streams nor the transient detectors' powers can
// overflow.
float bounded_gain(float g) {
    // The finite test comes first because clamp alone would turn an infinity into the limit
    // instead of 0. A gain of 80 becomes 50, and -80 becomes -50.
    return std::isfinite(g) ? std::clamp(g, -kSpacMaxStreamGain, kSpacMaxStreamGain) : 0.0f;
}

}  // namespace

bool spac_config_fits(const SpacMetadataConfig* c, int channels) {
    if (!c || c->bandCount != kSpacMetadataBands || c->transportChannels != channels) return false;
    const int b = c->bandCount;
    return sized(c->bandFrequency, b) && sized(c->directGain, b) && sized(c->diffuseGain, b) &&
           sized(c->channelAzimuth, channels) && sized(c->channelElevation, channels) &&
           sized(c->channelDistance, channels);
}

void spac_apply_config(const SpacMetadataConfig& c, SpacArrayModel* model,
                       SpacSynthesisState* synthesis) {
    // The smallest of the three counts bounds the loop, so neither the model nor the synthesis is
    // written past its own band count.
    const int bands = std::min({c.bandCount, model->bandCount, synthesis->bandCount});
    for (int b = 0; b < bands; ++b) {
        // The coherence of a band divides by its frequency.
        if (std::isfinite(c.bandFrequency[b]) && c.bandFrequency[b] > 0.0f)
            model->bandFrequency[b] = c.bandFrequency[b];
        synthesis->directGain[b] = bounded_gain(c.directGain[b]);
        synthesis->diffuseGain[b] = bounded_gain(c.diffuseGain[b]);
    }
    const int channels = std::min(c.transportChannels, model->micCount);
    for (int i = 0; i < channels; ++i) {
        const float azimuth = c.channelAzimuth[i];
        const float elevation = c.channelElevation[i];
        const float distance = c.channelDistance[i];
        // One bad value keeps the whole old position, so a microphone never mixes old and new
        // coordinates.
        if (std::isfinite(azimuth) && std::isfinite(elevation) && std::isfinite(distance))
            spherical_to_cartesian(&model->micX[i], &model->micY[i], &model->micZ[i], azimuth,
                                   elevation, distance);
    }
}

bool spac_copy_block_metadata(const SpacBlockMetadata* m, SourceDirections* d) {
    // The destination's count is tested too, because copy_n writes into its vectors without
    // growing them.
    if (!m || !d || d->count != kSpacMetadataBands || m->bandCount != kSpacMetadataBands ||
        m->timeSlots < 1)
        return false;
    const int slots = m->timeSlots;
    const int bands = m->bandCount;
    if (!rows_sized(m->azimuth, slots, bands) || !rows_sized(m->elevation, slots, bands) ||
        !rows_sized(m->ratio, slots, bands))
        return false;
    // There is at least one slot here, so the index is valid. With 4 slots, row 3 is copied; rows
    // 0 to 2 must still have the right shape.
    const int last = slots - 1;
    std::copy_n(m->azimuth[last].begin(), bands, d->azimuth.begin());
    std::copy_n(m->elevation[last].begin(), bands, d->elevation.begin());
    std::copy_n(m->ratio[last].begin(), bands, d->value.begin());
    return true;
}

void spac_clear_band_directions(SourceDirections* d) {
    if (!d) return;
    // Only the unrotated directions and the ratio are reset; the other fields of the record keep
    // their contents.
    std::fill(d->azimuth.begin(), d->azimuth.end(), 0.0f);
    std::fill(d->elevation.begin(), d->elevation.end(), 0.0f);
    std::fill(d->value.begin(), d->value.end(), 0.0f);
}

}  // namespace vrprocessor

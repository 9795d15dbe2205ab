/*
 * Sets up the inherited loudspeaker engine on a fixed virtual layout and folds its planes into
 * spherical-harmonic channels. Init fills the encoding table and the output count that WriteOutput
 * reads, so it must succeed first. Blocks are driven by the inherited DoProcess, which calls
 * WriteOutput once the planes are rendered.
 */
#include "vrprocessor/processors/sh/ls_spac_sh_processor.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/spac/spac_array_model.h"

namespace vrprocessor {

int LsSpacShProcessor::Init(const ProcessorConfig& config) {
    float azimuth[kVirtualSpeakers], elevation[kVirtualSpeakers];
    default_loudspeaker_positions(azimuth, elevation, kVirtualSpeakers);
    for (int s = 0; s < kVirtualSpeakers; ++s) {
        azimuth[s] = rad_to_deg(azimuth[s]);
        elevation[s] = rad_to_deg(elevation[s]);
    }
    // A failed build returns here, before the engine's model is dereferenced below.
    if (int result = InitEngine(config, azimuth, elevation, kVirtualSpeakers)) return result;
    // The vectors follow the directions the array model keeps, so the encoding matches the
    // panning exactly.
    const SpacArrayModel& model = *engine().model();
    for (int s = 0; s < kVirtualSpeakers; ++s) {
        const float a = model.directionAzimuth[s], e = model.directionElevation[s];
        // Straight ahead (a = 0, e = 0) gives (1, 0, 0, 1); a = pi/2 at e = 0 gives (1, 1, 0, 0).
        encoding_[s] = {1.0f, std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
    }
    outputs_ = std::min(config.outputChannels, kShChannels);
    return 0;
}

void LsSpacShProcessor::WriteOutput(float* out) {
    const float gain = OutputGain();
    float* const* planes = engine().loudspeakerPlanes();
    const int frames = SpacLoudspeakerEngine::kBlock;
    // The loops below accumulate over the loudspeakers, so the block has to start at zero.
    std::fill(out, out + static_cast<std::size_t>(frames) * outputs_, 0.0f);
    for (int s = 0; s < kVirtualSpeakers; ++s) {
        const float* plane = planes[s];
        for (int k = 0; k < outputs_; ++k) {
            const float weight = gain * encoding_[s][k];
            for (int f = 0; f < frames; ++f) out[f * outputs_ + k] += weight * plane[f];
        }
    }
}

}  // namespace vrprocessor

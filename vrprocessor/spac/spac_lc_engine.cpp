/*
 * Owns the five parts and runs them as a chain once per block: the orientation picks a channel
 * pair, the analysis stores its subbands in the ring, the mixer turns the ring's window into
 * matrices, and the renderer applies them to an older entry. Each step reads what earlier ones
 * left behind, so their order matters.
 */
#include "vrprocessor/spac/spac_lc_engine.h"

#include <new>

#include "vrprocessor/spac/spac_lc_analysis.h"
#include "vrprocessor/spac/spac_lc_config.h"
#include "vrprocessor/spac/spac_lc_mixer.h"
#include "vrprocessor/spac/spac_lc_renderer.h"
#include "vrprocessor/spac/spac_lc_selector.h"

namespace vrprocessor {

int spac_lc_engine_create(SpacLcEngine** out, const SpacLcEngineSetup& s) {
    *out = nullptr;
    // The mixer's creation reads diffuseGain without a null check of its own, so it has to be
    // caught here.
    if (!s.bandFrequency || !s.diffuseGain || !s.channelAzimuth || !s.channelElevation) return 1;
    SpacLcEngine* e = new (std::nothrow) SpacLcEngine{};
    if (!e) return 1;
    // The configuration comes first because the mixer, analysis and renderer are built from it.
    // The chain stops at the first failure, and value-initialisation leaves the pointers not yet
    // reached null for the clean-up.
    const bool ok = spac_lc_config_create(&e->config, s.transportChannels, s.blockSize,
                                          kSpacLcBands, s.bandFrequency, s.sampleRate) == 0 &&
                    spac_lc_mixer_create(&e->mixer, e->config, s.diffuseGain) == 0 &&
                    spac_lc_analysis_create(&e->analysis, e->config, 1) == 0 &&
                    spac_lc_renderer_create(&e->renderer, e->config) == 0 &&
                    spac_lc_selector_create(&e->selector, s.transportChannels, s.channelAzimuth,
                                            s.channelElevation, s.twoOnly ? 1 : 0) == 0;
    if (!ok) {
        spac_lc_engine_free(e);
        return 1;
    }
    *out = e;
    return 0;
}

void spac_lc_engine_process(SpacLcEngine* e, const float* const* inputs,
                            const SourceDirections* bandDirections, double yawDeg, double pitchDeg,
                            double rollDeg, float* const outputs[2]) {
    spac_lc_selector_update(e->selector, yawDeg, pitchDeg, rollDeg);
    const int pair[2] = {e->selector->selected, e->selector->opposite};
    spac_lc_analysis_process(e->analysis, e->config, inputs, bandDirections, pair);
    // This block's orientation is applied to the whole window, including the older entry about to
    // be rendered, so a head turn reaches the matrices without waiting out the ring's delay.
    spac_lc_mixer_update(e->mixer, e->config, e->analysis, yawDeg, pitchDeg, rollDeg);
    spac_lc_render(e->renderer, e->config, e->mixer->matrix,
                   *spac_lc_analysis_render_frame(e->analysis), outputs);
}

void spac_lc_engine_free(SpacLcEngine* e) {
    if (!e) return;
    spac_lc_selector_free(e->selector);
    spac_lc_renderer_free(e->renderer);
    spac_lc_analysis_free(e->analysis);
    spac_lc_mixer_free(e->mixer);
    spac_lc_config_free(e->config);
    delete e;
}

}  // namespace vrprocessor

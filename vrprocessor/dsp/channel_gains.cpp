/*
 * Keeps gain, mute and effective gain in parallel arrays and recomputes the effective entry inside
 * both setters, so a reader of that array needs no mute test. Gain and mute are stored
 * independently: a gain set while muted is remembered and takes effect on unmuting.
 */
#include "vrprocessor/dsp/channel_gains.h"

#include <new>

namespace vrprocessor {
namespace {

bool valid(const ChannelGains* g, int index) {
    return g && g->gains && g->mutes && g->effective && index >= 0 && index < g->count;
}

}  // namespace

int channel_gains_create(ChannelGains** out, int count) {
    *out = nullptr;
    if (count < 0) return 1;
    auto* g = new (std::nothrow) ChannelGains{};
    if (!g) return 1;
    const int n = count > 0 ? count : 1;  // keep the arrays non-null even for no channels
    g->gains = new (std::nothrow) float[n];
    g->mutes = new (std::nothrow) int16_t[n];
    g->effective = new (std::nothrow) float[n];
    g->count = count;
    // A failed nothrow allocation leaves null, which delete[] ignores, so the ordinary free also
    // cleans up a partly built record.
    if (!g->gains || !g->mutes || !g->effective) {
        channel_gains_free(g);
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        g->gains[i] = 1.0f;
        g->mutes[i] = 0;
        g->effective[i] = 1.0f;
    }
    *out = g;
    return 0;
}

void channel_gains_free(ChannelGains* g) {
    if (!g) return;
    delete[] g->gains;
    delete[] g->mutes;
    delete[] g->effective;
    delete g;
}

double channel_gains_get_gain(const ChannelGains* g, int index) {
    return valid(g, index) ? g->gains[index] : 0.0;
}

int channel_gains_get_mute(const ChannelGains* g, int index) {
    return valid(g, index) ? g->mutes[index] : 0;
}

void channel_gains_set_gain(ChannelGains* g, int index, double gain) {
    if (!valid(g, index)) return;
    g->gains[index] = static_cast<float>(gain);
    g->effective[index] = g->mutes[index] != 0 ? 0.0f : g->gains[index];
}

void channel_gains_set_mute(ChannelGains* g, int index, int mute) {
    if (!valid(g, index)) return;
    g->mutes[index] = static_cast<int16_t>(mute);
    // Tests the stored 16-bit value, not the argument, so getter and effective gain agree even
    // where narrowing changed it.
    g->effective[index] = g->mutes[index] != 0 ? 0.0f : g->gains[index];
}

// The setters write into this same array, so the pointer stays valid until the record is freed.
float* channel_gains_effective(ChannelGains* g) {
    return (g && g->gains && g->mutes && g->effective) ? g->effective : nullptr;
}

}  // namespace vrprocessor

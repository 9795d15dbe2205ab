/*
 * Scales two microphone spectra band by band into a two-channel downmix. Creation copies the band
 * limits out of the array model, so processing needs no model. Each block's gains come from
 * energies that must already be in the direction data.
 */
#include "vrprocessor/spac/spac_transport.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"

namespace vrprocessor {
namespace {

// Keeps the gain finite where both transport microphones are silent; the cap then applies.
constexpr float kSilentPair = 1e-12f;
constexpr float kMaxGain = 2.0f;
constexpr int kTransportChannels = 2;

}  // namespace

int spac_transport_create(SpacTransportMix** out, const SpacArrayModel* model, int bandCount,
                          int micTotal, int micA, int micB) {
    if (!model || bandCount < 1 || bandCount > model->bandCount || micTotal < 1 ||
        micTotal > model->micCount || micA < 0 || micA >= model->micCount || micB < 0 ||
        micB >= model->micCount)
        return -1;
    auto* mix = new (std::nothrow) SpacTransportMix;
    if (!mix) return -1;
    mix->micTotal = micTotal;
    mix->micA = micA;
    mix->micB = micB;
    mix->bandCount = bandCount;
    for (int b = 0; b < bandCount; ++b) {
        // Edges are inclusive last bins, so edges 3 and 7 give bands 0..3 and 4..7.
        mix->bandFirstBin.push_back(b == 0 ? 0 : model->bandEdge[b - 1] + 1);
        mix->bandLastBin.push_back(model->bandEdge[b]);
    }
    *out = mix;
    return 0;
}

void spac_transport_process(const SpacTransportMix* mix, const SourceDirections* meta,
                            const Spectrum* micSpectra, Spectrum* transportSpectra) {
    const int mics[kTransportChannels] = {mix->micA, mix->micB};
    const float share = 2.0f / static_cast<float>(mix->micTotal);
    for (int b = 0; b < mix->bandCount; ++b) {
        const float pair = meta->channelEnergy[mix->micB][b] + meta->channelEnergy[mix->micA][b];
        // With 8 microphones, energy 8 and pair energy 2, the gain is sqrt(0.25 * 8 / 2) = 1; pair
        // energy 0.25 would give 2.83, capped to 2. If all energies are zero, the gain is 0.
        const float g =
            std::min(kMaxGain, std::sqrt(share * meta->energy[b] / (pair + kSilentPair)));
        // One real gain for both channels preserves their level ratio and phase difference. Bins
        // above the last band are left unwritten.
        for (int c = 0; c < kTransportChannels; ++c) {
            const Spectrum& in = micSpectra[mics[c]];
            Spectrum& t = transportSpectra[c];
            for (int k = mix->bandFirstBin[b]; k <= mix->bandLastBin[b]; ++k) {
                t.re[k] = g * in.re[k];
                t.im[k] = g * in.im[k];
            }
        }
    }
}

void spac_transport_free(SpacTransportMix* mix) {
    delete mix;
}

}  // namespace vrprocessor

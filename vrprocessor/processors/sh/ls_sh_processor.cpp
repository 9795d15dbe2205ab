/*
 * Encodes the input channels into a few planes and writes these interleaved, scaled by a level
 * that depends on the channel count and the output master gain. Channel gains, mutes and positions
 * do not pass through DoProcess: the control callbacks store them through the base observer, then
 * hand the channel's new state to the encoder. A block is rendered once Init has succeeded and
 * input and output are attached.
 */
#include "vrprocessor/processors/sh/ls_sh_processor.h"

#include <cmath>
#include <vector>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/sh/sh_encoder.h"

namespace vrprocessor {

// Deinit does nothing on an unconfigured processor, so FreeEngines is called separately.
LsShProcessor::~LsShProcessor() {
    Deinit();
    FreeEngines();
}

void LsShProcessor::FreeEngines() {
    // Withdrawn first, while the objects the observer points to still exist.
    ObserveChannels(nullptr, nullptr, nullptr, 0);
    sh_encoder_free(encoder_);
    channel_gains_free(gains_);
    source_directions_free(sources_);
    for (float*& p : planes_) {
        aligned_free(p);
        p = nullptr;
    }
    encoder_ = nullptr;
    gains_ = nullptr;
    sources_ = nullptr;
    channels_ = 0;
}

int LsShProcessor::Init(const ProcessorConfig& config) {
    FreeEngines();
    const int n = config.inputChannels;
    const int order = config.outputChannels == 4 ? 1 : 0;
    // The inputs sit where the configured set-up puts them, or on the default layout of their
    // count (the facade then places each one through the spatial control).
    std::vector<float> azimuths(static_cast<size_t>(n)), elevations(static_cast<size_t>(n));
    // A set-up is used when its size equals the number of inputs. Its angles are in degrees and
    // the encoder gets radians: 90 becomes about 1.571.
    const LoudspeakerSetup* setup = config.outputSetup.get();
    if (setup && setup->count() == n) {
        for (int i = 0; i < n; ++i) {
            double az = 0.0, el = 0.0;
            setup->GetPosition(i, az, el);
            azimuths[i] = deg_to_rad(static_cast<float>(az));
            elevations[i] = deg_to_rad(static_cast<float>(el));
        }
    } else {
        default_loudspeaker_positions(azimuths.data(), elevations.data(), n);
    }
    bool ok = channel_gains_create(&gains_, n) == 0 && (sources_ = source_directions_create(n)) &&
              sh_encoder_create(&encoder_, n, order, config.blockSize, azimuths.data(),
                                elevations.data()) == 0;
    // Testing ok in the loop condition stops at the first failed plane; FreeEngines then releases
    // those made so far.
    for (int k = 0; ok && k < config.outputChannels; ++k)
        ok = (planes_[k] = aligned_floats(config.blockSize)) != nullptr;
    if (!ok) {
        FreeEngines();
        return 1;
    }
    channels_ = n;
    ObserveChannels(gains_, sources_, encoder_->distanceFlag, n);
    // Equals 1 / sqrt(2 n): 2 inputs give 0.5 and 8 give 0.25, so the level falls as inputs are
    // added.
    gain_ = static_cast<float>(1.0 / (std::sqrt(2.0) * std::sqrt(static_cast<double>(n))));
    source_directions_reset(sources_, n);
    inputControl()->SetObserver(this);
    inputSpatialControl()->SetObserver(this);
    return 0;
}

void LsShProcessor::Deinit() {
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

// --- Control observers ----------------------------------------------------------------------

int LsShProcessor::UpdateInput(int channel, int result) {
    // A refused change leaves the encoder as it was. Otherwise the stored direction and distance
    // are read back, so a gain or mute change keeps the position.
    if (result != kControlOk) return result;
    float az = 0.0f, el = 0.0f, dist = 0.0f;
    source_directions_get(sources_, channel, &az, &el, &dist);
    sh_encoder_set_channel(encoder_, gains_, channel, az, el, dist);
    return result;
}

// The inner call is evaluated first, so the base class has handled the new value before
// UpdateInput reads the state back. The other setters rely on the same order.
int LsShProcessor::SetChannelGain(int channel, double gain) {
    return UpdateInput(channel, BinauralChannelObserver::SetChannelGain(channel, gain));
}

int LsShProcessor::SetChannelMute(int channel, bool mute) {
    return UpdateInput(channel, BinauralChannelObserver::SetChannelMute(channel, mute));
}

int LsShProcessor::SetPosition(int channel, double azimuth, double elevation, double distance) {
    return UpdateInput(channel,
                       BinauralChannelObserver::SetPosition(channel, azimuth, elevation, distance));
}

int LsShProcessor::SetChannelMode(int channel, int mode) {
    return UpdateInput(channel, BinauralChannelObserver::SetChannelMode(channel, mode));
}

// --- Rendering ------------------------------------------------------------------------------

int LsShProcessor::DoProcess() {
    float** out = output();
    if (!encoder_ || !input_ || !out || !out[0]) return 1;
    // Checked before the encoder runs, so an incomplete input leaves the output block untouched.
    for (int i = 0; i < channels_; ++i)
        if (!input_[i]) return 1;
    double masterGain = 1.0;
    bool masterMute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&masterMute);
    // Master mute zeroes the output factor while the encoder still processes the block.
    const float g = masterMute ? 0.0f : static_cast<float>(gain_ * masterGain);
    sh_encoder_process(encoder_, input_, planes_);
    const int frames = config().blockSize;
    const int sh = encoder_->shCount;
    float* dst = out[0];
    // Frames are the outer loop: with 4 planes, frame 2 starts at dst index 8.
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < sh; ++k) *dst++ = g * planes_[k][f];
    return 0;
}

}  // namespace vrprocessor

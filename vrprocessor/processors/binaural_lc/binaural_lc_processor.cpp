/*
 * Connects the low-complexity engine to the processor framework. For each block it turns the
 * channels by the listener's head angles, derives direct and diffuse gains from the distance
 * model, hands directions and gains to the engine as targets, and interleaves the two ear signals
 * into the output. Init builds the parts and registers for control changes; after that SetInput
 * has to supply the planes before DoProcess renders.
 */
#include "vrprocessor/processors/binaural_lc/binaural_lc_processor.h"

#include <new>

#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/processors/binaural/binaural_buffers.h"
#include "vrprocessor/processors/binaural/distance_model.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"

namespace vrprocessor {
namespace {

// Of the per-block buffers only the distance-model flags, the direct and diffuse gains and the
// ear signals are used; the spectra stay at the shape kind 1 gives them.
constexpr int kBufferFrame = 1024;
constexpr int kBufferHop = 512;

}  // namespace

// Deinit returns early on an unconfigured processor, so FreeEngines is called here as well; after
// a full Deinit it finds null pointers.
BinauralProcessorLC::~BinauralProcessorLC() {
    Deinit();
    FreeEngines();
}

// The observer's pointers are withdrawn first, as they refer to objects freed below. Nulling the
// members allows repeated calls and makes SetInput and DoProcess refuse until the next Init.
void BinauralProcessorLC::FreeEngines() {
    ObserveChannels(nullptr, nullptr, nullptr, 0);
    binaural_lc_engine_free(engine_);
    binaural_buffers_free(buffers_);
    source_directions_free(sources_);
    channel_gains_free(gains_);
    delete[] planes_;
    engine_ = nullptr;
    buffers_ = nullptr;
    sources_ = nullptr;
    gains_ = nullptr;
    planes_ = nullptr;
    inputAttached_ = false;
}

int BinauralProcessorLC::Init(const ProcessorConfig& config) {
    // A second Configure rebuilds from scratch.
    FreeEngines();
    outputScale_ = kOutputScale;
    speakerCount_ = kVirtualSpeakers;
    gain_ = kOutputScale;

    const int n = config.inputChannels;
    // The chain stops at the first failure; members not reached are still null from the
    // FreeEngines call above.
    const bool ok =
        binaural_buffers_create(&buffers_, n, 0, kBufferFrame, kBufferHop, kVirtualSpeakers) == 0 &&
        (sources_ = source_directions_create(n)) != nullptr &&
        channel_gains_create(&gains_, n) == 0 &&
        binaural_lc_engine_create(&engine_, config.sampleRate, config.blockSize, n) == 0 &&
        (planes_ = new (std::nothrow) float*[n]()) != nullptr;
    if (!ok) {
        // Nothing renders from a half-built engine: Configure fails and the processor stays
        // unconfigured.
        FreeEngines();
        return 1;
    }
    source_directions_reset(sources_, n);
    ObserveChannels(gains_, sources_, buffers_->distanceMode, n);
    // Registered last, so that a control change finds its objects already built.
    inputControl()->SetObserver(this);
    inputSpatialControl()->SetObserver(this);
    return 0;
}

void BinauralProcessorLC::Deinit() {
    if (!configured()) return;
    // Notifications stop before the objects they write to are freed.
    if (inputControl()) inputControl()->RemoveObserver(this);
    if (inputSpatialControl()) inputSpatialControl()->RemoveObserver(this);
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

void BinauralProcessorLC::SetInput(float** planes) {
    if (!planes_) return;
    inputAttached_ = planes != nullptr;
    for (int c = 0; c < config().inputChannels; ++c) {
        planes_[c] = planes ? planes[c] : nullptr;
        // One null plane marks the whole input as detached, and DoProcess then returns 1.
        inputAttached_ = inputAttached_ && planes_[c];
    }
}

int BinauralProcessorLC::DoProcess() {
    float** out = output();
    if (!engine_ || !inputAttached_ || !out || !out[0]) return 1;

    double masterGain = 1.0;
    bool masterMute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&masterMute);
    // A master gain of 0.5 gives 0.65 x 0.5 = 0.325.
    const float e = masterMute ? 0.0f : outputScale_ * static_cast<float>(masterGain);

    const int frames = config().blockSize;
    const int n = config().inputChannels;
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);
    float yawRad = 0.0f;
    // Has to come before the set_source calls, which read the rotated angles.
    rotate_source_directions(sources_, yaw, pitch, roll, n, &yawRad);

    distance_gains(sources_->value.data(), sources_->distance.data(), buffers_->distanceMode,
                   buffers_->directGain, buffers_->diffuseGain, speakerCount_, n,
                   channel_gains_effective(gains_));
    // Repeated for each block: while neither the head nor the channels change, the engine sees the
    // same targets and returns early. A direct gain of sqrt(0.83), about 0.911, times 1.0976427
    // arrives as 1.
    for (int i = 0; i < n; ++i)
        binaural_lc_engine_set_source(engine_, i, rad_to_deg(sources_->rotatedAzimuth[i]),
                                      rad_to_deg(sources_->rotatedElevation[i]),
                                      buffers_->directGain[i] * kDirectNormalisation,
                                      buffers_->diffuseGain[i] * kDiffuseNormalisation);
    float* const ears[kLcEars] = {buffers_->left, buffers_->right};
    binaural_lc_engine_process(engine_, planes_, n, ears);

    // The engine runs on under master mute, so its reverberation keeps its state.
    float* dst = out[0];
    for (int i = 0; i < frames; ++i) {
        dst[2 * i] = e * buffers_->left[i];
        dst[2 * i + 1] = e * buffers_->right[i];
    }
    return 0;
}

}  // namespace vrprocessor

/*
 * Runs a per-band direction analysis beside a plain pass-through of the microphones. Init prepares
 * the encoder, the band storage and the metadata configuration; SetInput then attaches the planes,
 * and DoProcess publishes the block's metadata before it writes the audio. The two paths share
 * only the input planes, so the audio continues when there is no encoder.
 */
#include "vrprocessor/processors/spac/mobile_analysis_processor.h"

#include <algorithm>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/mobile_spac_encoder.h"
#include "vrprocessor/tables/mobile_spac_devices.h"

namespace vrprocessor {
namespace {

constexpr int kTimeSlots = 1;
constexpr int kMaxInputs = 4;

}  // namespace

MobileAnalysisProcessor::~MobileAnalysisProcessor() {
    Deinit();
    FreeEngines();
}

void MobileAnalysisProcessor::FreeEngines() {
    mobile_spac_encoder_free(encoder_);
    encoder_ = nullptr;
    source_directions_free(bands_);
    bands_ = nullptr;
    // Every Init passes through here, so the input has to be attached again afterwards; until then
    // DoProcess returns 1.
    std::fill(std::begin(inputs_), std::end(inputs_), nullptr);
    inputAttached_ = false;
}

int MobileAnalysisProcessor::Init(const ProcessorConfig& config) {
    FreeEngines();
    gain_ = 1.0f;
    // The cap matches the four slots of inputs_: a configuration with 6 inputs uses the first 4.
    inputCount_ = std::min(config.inputChannels, kMaxInputs);
    outputCount_ = config.outputChannels;
    blockSize_ = config.blockSize;
    // Without an encoder the processor still passes its transport through; it only stops
    // analysing (the encoder reports why).
    mobile_spac_encoder_create(&encoder_, config.deviceName.c_str());
    bands_ = source_directions_create(kMobileBands);
    if (!bands_) return 1;
    // Azimuth, elevation and ratio start at zero, so the bands hold defined values before the
    // first analysis.
    std::fill(bands_->azimuth.begin(), bands_->azimuth.end(), 0.0f);
    std::fill(bands_->elevation.begin(), bands_->elevation.end(), 0.0f);
    std::fill(bands_->value.begin(), bands_->value.end(), 0.0f);

    AnalysisMetadataControl* meta = analysisMetadataControl();
    // The control is sized first, because the arrays of the configuration fetched next are filled
    // in place.
    meta->Configure(kMobileBands, kTimeSlots, outputCount_);
    SpacMetadataConfig* c = meta->GetConfiguration();
    mobile_spac_encoder_band_frequencies(encoder_, c->bandFrequency.data(), kMobileBands);
    std::fill(c->diffuseGain.begin(), c->diffuseGain.end(), 1.0f);
    std::fill(c->directGain.begin(), c->directGain.end(), 1.0f);
    mobile_spac_encoder_channel_geometry(encoder_, c->channelAzimuth.data(),
                                         c->channelElevation.data(), c->channelDistance.data(),
                                         outputCount_);
    return 0;
}

void MobileAnalysisProcessor::Deinit() {
    // When not configured, nothing is released here; the destructor frees the engines itself.
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

void MobileAnalysisProcessor::SetInput(float** planes) {
    // Input counts as attached only if every configured plane is non-null. One null among them
    // makes DoProcess return 1, and a null `planes` clears the slots as well.
    inputAttached_ = planes != nullptr && inputCount_ > 0;
    for (int i = 0; i < inputCount_; ++i) {
        inputs_[i] = planes ? planes[i] : nullptr;
        inputAttached_ = inputAttached_ && inputs_[i];
    }
}

int MobileAnalysisProcessor::DoProcess() {
    float** out = output();
    if (!configured() || !inputAttached_ || !out || !out[0]) return 1;
    double masterGain = 1.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    const float g = mute ? 0.0f : gain_ * static_cast<float>(masterGain);

    if (encoder_) {
        // Inputs 0 and 1 are the horizontal pair, input 2 the third microphone, input 3 the
        // vertical partner of input 0.
        const float* ordered[4] = {inputs_[2], inputs_[1], inputs_[0],
                                   inputCount_ == 4 ? inputs_[3] : nullptr};
        // The encoder reads the raw planes, so master gain and mute change the audio but not the
        // metadata.
        mobile_spac_encoder_analyse(encoder_, bands_, ordered, inputCount_);
        analysisMetadataControl()->StoreBlockMetadata(*bands_);
    }
    float* o = out[0];
    const int channels = std::min(outputCount_, inputCount_);
    // The stride is the output count: with 2 outputs, frame 5 of channel 1 lands at 5 * 2 + 1 =
    // 11.
    for (int i = 0; i < blockSize_; ++i)
        for (int j = 0; j < channels; ++j) o[i * outputCount_ + j] = g * inputs_[j][i];
    return 0;
}

}  // namespace vrprocessor

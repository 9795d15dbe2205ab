/*
 * Analyses a microphone array per band, publishes the directions as metadata and writes transport
 * audio. Init fixes one of two paths by the output count. With two outputs the audio is
 * resynthesised from the spectra and the metadata is held back one block to match; otherwise the
 * time-domain microphones are interleaved and the metadata goes out at once. SetInput needs the
 * model that Init builds, because the model gives the microphone order.
 */
#include "vrprocessor/processors/spac/spac_analysis_processor.h"

#include <algorithm>
#include <cstring>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/mic_equalizer.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_transport.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kFrame = 1024;
constexpr int kHop = 512;
// A 1024-point frame has 513 bins, from 0 up to and including the Nyquist bin.
constexpr int kBins = kFrame / 2 + 1;
// The analysis splits its estimators at band 13 (bin 28).
constexpr int kLowBands = 13;
constexpr int kLowBins = 28;
constexpr int kAxisPlanes = 4;
constexpr int kTimeSlots = 1;
constexpr int kTransportChannels = 2;
// Diffuse channels of the engine's buffers: 8, or 6 for arrays of 6 or 7 microphones.
int diffuse_count(int inputs) {
    // This value sizes the buffers only; Init has already rejected counts outside 6 to 8.
    return inputs >= 8 ? 8 : 6;
}
constexpr int kMinInputs = 6;

}  // namespace

SpacAnalysisProcessor::~SpacAnalysisProcessor() {
    Deinit();
    FreeEngines();
}

void SpacAnalysisProcessor::FreeEngines() {
    // The panner is released through the model, so this has to come before the model is freed
    // further down.
    spac_array_model_release_mic_panner(model_);
    mic_eq_free(equalizer_);
    spac_buffers_free(buffers_);
    stft_analysis_free(analysis_);
    for (float*& p : stftInput_) {
        aligned_free(p);
        p = nullptr;
    }
    spac_analysis_free(state_);
    spac_array_model_free(model_);
    for (SourceDirections*& d : directions_) {
        source_directions_free(d);
        d = nullptr;
    }
    spac_transport_free(transport_);
    stft_synthesis_free(synthesis_);
    for (int c = 0; c < kTransportChannels; ++c) {
        free_spectrum(transportSpectra_[c]);
        aligned_free(transportPlanes_[c]);
        transportPlanes_[c] = nullptr;
    }
    equalizer_ = nullptr;
    buffers_ = nullptr;
    analysis_ = nullptr;
    state_ = nullptr;
    model_ = nullptr;
    transport_ = nullptr;
    synthesis_ = nullptr;
    fillIndex_ = 0;
    // Init also passes through here, so planes attached earlier are dropped and SetInput must be
    // called again.
    std::fill(std::begin(inputs_), std::end(inputs_), nullptr);
    inputAttached_ = false;
}

bool SpacAnalysisProcessor::BuildTransport() {
    // Two direction sets used in turn: the one filled by a block is published after the next,
    // when the audio it describes leaves the synthesis. Block 0 fills set 0 and publishes set 1,
    // so both start as "all sound from the front, fully direct": that is what the first block
    // publishes.
    for (SourceDirections*& d : directions_) {
        d = source_directions_create(kBands);
        if (!d) return false;
        std::fill(d->azimuth.begin(), d->azimuth.end(), 0.0f);
        std::fill(d->elevation.begin(), d->elevation.end(), 0.0f);
        std::fill(d->value.begin(), d->value.end(), 1.0f);
    }
    fillIndex_ = 0;
    // The transport is created from the model, so Init calls this function only after the model
    // exists.
    if (spac_transport_create(&transport_, model_, kBands, inputCount_, kTransportMicA,
                              kTransportMicB) != 0 ||
        stft_synthesis_create(&synthesis_, kFrame, kHop, kTransportChannels, 0) != 0)
        return false;
    for (int c = 0; c < kTransportChannels; ++c) {
        transportPlanes_[c] = aligned_floats(kHop);
        if (!alloc_spectrum(transportSpectra_[c], kBins) || !transportPlanes_[c]) return false;
    }
    // Written into the model before Init passes it to StoreConfiguration, so the stored
    // configuration is taken from a model that already names the transport pair.
    model_->transportMic[0] = kTransportMicA;
    model_->transportMic[1] = kTransportMicB;
    return true;
}

int SpacAnalysisProcessor::Init(const ProcessorConfig& config) {
    // A second Configure rebuilds from scratch.
    FreeEngines();
    gain_ = 1.0f;
    // Resets the master gain on every Init, but leaves the mute state as it was.
    if (IChannelControl* out = GetOutputControl()) out->SetMasterGain(1.0);
    inputCount_ = config.inputChannels;
    outputCount_ = config.outputChannels;
    // The per-microphone arrays are indexed up to this count, so it is checked before anything is
    // allocated.
    if (inputCount_ < kMinInputs || inputCount_ > 8) return 1;
    diffuseCount_ = diffuse_count(inputCount_);
    tuning_ = classify_tuning_name(config.deviceName);

    // Only this one tuning gets an equalizer. For the others equalizer_ stays null, which makes
    // DoProcess copy the input instead.
    bool ok = tuning_ != kTuningTz1AnalysisMicEq ||
              mic_eq_create(&equalizer_, inputCount_, config.blockSize) == 0;
    ok = ok &&
         spac_buffers_create(&buffers_, inputCount_, kDirections, kFrame, kHop, diffuseCount_,
                             kBands) == 0 &&
         stft_analysis_create(&analysis_, kFrame, kHop, inputCount_) == 0;
    for (int c = 0; ok && c < inputCount_; ++c) {
        stftInput_[c] = aligned_floats(kHop);
        // The analysis reads the same buffers that DoProcess fills, so writing stftInput_ is all
        // it takes to feed it.
        analysis_->input[c] = stftInput_[c];
        ok = stftInput_[c] != nullptr;
    }
    ok = ok &&
         spac_analysis_create(&state_, inputCount_, kBands, kBins, kLowBands, kLowBins, tuning_,
                              kAxisPlanes) == 0 &&
         spac_array_model_create(&model_, kBands, inputCount_, kDirections, kSpacDelayCount, kFrame,
                                 tuning_) == 0;
    // Only the two-output path delays its metadata and needs two direction sets; any other output
    // count works with set 0 alone.
    if (ok && outputCount_ == kTransportChannels) {
        ok = BuildTransport();
    } else if (ok) {
        directions_[0] = source_directions_create(kBands);
        ok = directions_[0] != nullptr;
    }
    ok = ok && spac_array_model_build_mic_panner(model_) == 0;
    // Any failed step above leaves ok false and skips the later ones; the partial build is then
    // freed as a whole.
    if (!ok) {
        FreeEngines();
        return 1;
    }
    // The control is configured with the band and channel counts before the finished model is
    // stored in it.
    analysisMetadataControl()->Configure(kBands, kTimeSlots, outputCount_);
    analysisMetadataControl()->StoreConfiguration(*model_);
    return 0;
}

void SpacAnalysisProcessor::Deinit() {
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

void SpacAnalysisProcessor::SetInput(float** planes) {
    // Without a model there is no microphone order, so planes passed before a successful Init are
    // ignored.
    if (!model_) return;
    inputAttached_ = planes != nullptr;
    for (int i = 0; i < inputCount_; ++i) {
        float* plane = planes ? planes[i] : nullptr;
        // Plane i goes to slot inputOrder[i]: if inputOrder[0] is 5, the caller's first plane
        // becomes inputs_[5]. Everything after this works in slot order.
        inputs_[model_->inputOrder[i]] = plane;
        inputAttached_ = inputAttached_ && plane;
    }
}

int SpacAnalysisProcessor::DoProcess() {
    float** out = output();
    // Checked before any processing, so a block refused here does not advance the analysis or swap
    // the direction sets.
    if (!configured() || !inputAttached_ || !out || !out[0]) return 1;
    double masterGain = 1.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    const float gain = gain_ * static_cast<float>(masterGain);

    // Either branch must fill stftInput_ before the analysis below; the eight-output path also
    // sends these buffers out as audio.
    if (equalizer_) {
        mic_eq_process(equalizer_, inputs_, stftInput_);
    } else {
        for (int c = 0; c < inputCount_; ++c)
            std::memcpy(stftInput_[c], inputs_[c], sizeof(float) * kHop);
    }
    // A muted output still carries the microphones (scaled by the master gain); only the
    // analysis hears silence, so the metadata decays towards the silent result.
    stft_analysis_process(analysis_, buffers_->micSpectra, inputCount_, mute, nullptr);

    if (outputCount_ == kTransportChannels)
        ProcessTwoOutputs(gain);
    else
        ProcessEightOutputs(gain);
    return 0;
}

void SpacAnalysisProcessor::ProcessEightOutputs(float gain) {
    spac_analysis_process(state_, directions_[0], model_, buffers_->micSpectra);
    // The audio below bypasses the synthesis and belongs to the current block, so its metadata is
    // published without delay.
    analysisMetadataControl()->StoreBlockMetadata(*directions_[0]);
    float* out = output()[0];
    const int channels = inputCount_;
    // Channels leave in the model's slot order, not the caller's plane order. With 8 inputs, slot
    // 3 of frame 2 lands at 2 * 8 + 3 = 19.
    for (int f = 0; f < kHop; ++f)
        for (int c = 0; c < channels; ++c) out[f * channels + c] = gain * stftInput_[c][f];
}

void SpacAnalysisProcessor::ProcessTwoOutputs(float gain) {
    SourceDirections* filled = directions_[fillIndex_];
    spac_analysis_process(state_, filled, model_, buffers_->micSpectra);
    // The audio is built from micSpectra, the spectra computed with the mute flag, and not from
    // stftInput_ as in ProcessEightOutputs. It also takes the directions just estimated, so the
    // analysis must run first.
    spac_transport_process(transport_, filled, buffers_->micSpectra, transportSpectra_);
    stft_synthesis_process(synthesis_, transportSpectra_, transportPlanes_, kTransportChannels,
                           nullptr, nullptr, 0);
    // After the flip the index names the set filled one block earlier. Block 0 fills set 0 and
    // publishes set 1; block 1 fills set 1 and publishes set 0, which describes block 0. The
    // published set is overwritten by the next block.
    fillIndex_ = 1 - fillIndex_;
    analysisMetadataControl()->StoreBlockMetadata(*directions_[fillIndex_]);
    float* out = output()[0];
    for (int f = 0; f < kHop; ++f) {
        out[2 * f] = gain * transportPlanes_[0][f];
        out[2 * f + 1] = gain * transportPlanes_[1][f];
    }
}

}  // namespace vrprocessor

/*
 * Turns microphone planes into an interleaved stereo block, choosing at Init between two ways of
 * finding the band directions. For "tz0" and "tz1" each block goes through an STFT and the array
 * analysis; for other names the mobile encoder writes the directions, if a device matches. Both
 * write into directions_, which the low-cost engine reads together with the time-domain inputs and
 * the listener's angles. Init must have succeeded before SetInput, because the array model
 * supplies the slot order and a missing model makes SetInput do nothing.
 */
#include "vrprocessor/processors/spac/spac_lc_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/mobile_spac_encoder.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"
#include "vrprocessor/spac/spac_lc_engine.h"
#include "vrprocessor/tables/spac_tuning_tables.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

constexpr int kBands = 32;
constexpr int kDirections = 36;
constexpr int kDiffuse = 8;
constexpr float kRate = 48000.0f;
// The analysis splits its estimators at band 13 (bin 28).
constexpr int kLowBands = 13;
constexpr int kLowBins = 28;
constexpr int kAxisPlanes = 4;

}  // namespace

SpacProcessorLC::~SpacProcessorLC() {
    // Deinit returns early when the processor was not configured, so FreeEngines is called again
    // for whatever may still be held. After a full Deinit the second call finds null pointers.
    Deinit();
    FreeEngines();
}

void SpacProcessorLC::FreeEngines() {
    spac_lc_engine_free(engine_);
    engine_ = nullptr;
    source_directions_free(directions_);
    directions_ = nullptr;
    mobile_spac_encoder_free(encoder_);
    encoder_ = nullptr;
    for (float*& p : mobileFrames_) {
        aligned_free(p);
        p = nullptr;
    }
    mobileFill_ = 0;
    spac_analysis_free(analysis_);
    analysis_ = nullptr;
    // The triangulation belongs to the model and has to go before it.
    spac_array_model_release_mic_panner(model_);
    spac_array_model_free(model_);
    model_ = nullptr;
    spac_buffers_free(buffers_);
    buffers_ = nullptr;
    stft_analysis_free(stft_);
    stft_ = nullptr;
    // The host's planes are forgotten, not freed. Since Init starts here too, the host must call
    // SetInput after each Init.
    std::fill(std::begin(inputs_), std::end(inputs_), nullptr);
    inputAttached_ = false;
}

bool SpacProcessorLC::BuildArrayAnalysis() {
    // A transform of 2B points has B + 1 bins, so 512-frame blocks give 513. On failure the stages
    // already made stay in their members, and Init frees them.
    if (stft_analysis_create(&stft_, 2 * blockSize_, blockSize_, inputCount_) != 0 ||
        spac_analysis_create(&analysis_, inputCount_, kBands, blockSize_ + 1, kLowBands, kLowBins,
                             tuning_, kAxisPlanes) != 0 ||
        spac_array_model_build_mic_panner(model_) != 0)
        return false;
    return true;
}

void SpacProcessorLC::TakeMobileDevice(const char* name, float* azimuth, float* elevation) {
    // With no matching device, the band frequencies, gains and microphone angles that Init derived
    // from the array model stay in force. Otherwise the calls below overwrite them, which is why
    // Init computes its values first.
    if (!mobile_spac_encoder_create(&encoder_, name)) return;
    float centres[kBands], distance[kSpacMaxMics];
    mobile_spac_encoder_band_frequencies(encoder_, bandFrequency_, kBands);
    mobile_spac_encoder_band_centres(encoder_, centres, kBands);
    mobile_spac_encoder_channel_geometry(encoder_, azimuth, elevation, distance, inputCount_);
    mobile_spac_encoder_band_equaliser(encoder_, diffuseGain_, centres, kBands);
}

int SpacProcessorLC::Init(const ProcessorConfig& config) {
    FreeEngines();
    gain_ = kOutputGain;
    inputCount_ = std::min(config.inputChannels, kMaxInputs);
    blockSize_ = config.blockSize;
    tuning_ = classify_tuning_name(config.deviceName);
    // Any name that is not classified as one of the two array tunings takes the mobile path,
    // including unknown names.
    mobile_ = tuning_ != kTuningTz0 && tuning_ != kTuningTz1;

    if (spac_buffers_create(&buffers_, inputCount_, kDirections, 2 * blockSize_, blockSize_,
                            kDiffuse, kBands) != 0 ||
        spac_array_model_create(&model_, kBands, inputCount_, kDirections, kSpacDelayCount,
                                2 * blockSize_, tuning_) != 0) {
        FreeEngines();
        return 1;
    }
    float azimuth[kMaxInputs], elevation[kMaxInputs];
    for (int i = 0; i < inputCount_; ++i) {
        const float x = model_->micX[i], y = model_->micY[i], z = model_->micZ[i];
        // Azimuth is the angle from the x axis towards y, and elevation the angle above the x-y
        // plane: a microphone at (1, 1, 0) has azimuth pi / 4 and elevation 0, one at (1, 0, 1)
        // has azimuth 0 and elevation pi / 4.
        azimuth[i] = std::atan2(y, x);
        elevation[i] = std::atan2(z, std::sqrt(x * x + y * y));
    }
    // Band edges count bins of a 2B-point transform: the last bin centre of each band.
    const float* eq = spac_tuning::equaliser_for_tuning(tuning_);
    for (int b = 0; b < kBands; ++b) {
        // With 512-frame blocks, an edge at bin 27 would give 27.5 / 512 * 24000, about 1289 Hz,
        // which lies halfway between bins 27 and 28.
        bandFrequency_[b] = (model_->bandEdge[b] + 0.5f) / blockSize_ * kRate / 2;
        diffuseGain_[b] = spac_tuning::kDiffuseGain[b] * eq[b];
    }
    bool ok = true;
    if (mobile_) {
        TakeMobileDevice(config.deviceName.c_str(), azimuth, elevation);
        // Gathering buffers are needed only when a host block is shorter than an encoder block;
        // otherwise AnalyseMobile reads the host's planes directly. After a failed allocation the
        // loop requests no more, and FreeEngines releases those already made.
        if (encoder_ && blockSize_ < kMobileBlock) {
            for (float*& p : mobileFrames_)
                ok = ok && (p = aligned_floats(kMobileBlock)) != nullptr;
        }
    } else {
        ok = BuildArrayAnalysis();
    }
    directions_ = source_directions_create(kBands);
    SpacLcEngineSetup setup{};
    setup.transportChannels = inputCount_;
    setup.blockSize = blockSize_;
    setup.sampleRate = kRate;
    setup.bandFrequency = bandFrequency_;
    setup.diffuseGain = diffuseGain_;
    setup.channelAzimuth = azimuth;
    setup.channelElevation = elevation;
    setup.twoOnly = mobile_;
    ok = ok && directions_ && spac_lc_engine_create(&engine_, setup) == 0;
    if (!ok) {
        FreeEngines();
        return 1;
    }
    return 0;
}

void SpacProcessorLC::Deinit() {
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

void SpacProcessorLC::SetInput(float** planes) {
    if (!model_) return;
    inputAttached_ = planes != nullptr;
    for (int i = 0; i < inputCount_; ++i) {
        float* plane = planes ? planes[i] : nullptr;
        // Mobile planes keep their own order; array planes are put into slot order here, so
        // DoProcess can copy inputs_ straight into the filterbank without permuting again.
        inputs_[mobile_ ? i : model_->inputOrder[i]] = plane;
        inputAttached_ = inputAttached_ && plane;
    }
}

void SpacProcessorLC::AnalyseMobile() {
    // Without an encoder, or with a channel count it is not fed, directions_ keeps its present
    // content and the engine still renders.
    if (!encoder_ || (inputCount_ != 3 && inputCount_ != 4)) return;
    const float* const* source = inputs_;
    if (blockSize_ < kMobileBlock) {
        // Gather whole encoder blocks; the directions move on once per gathered block.
        for (int c = 0; c < inputCount_; ++c)
            std::memcpy(mobileFrames_[c] + mobileFill_, inputs_[c], sizeof(float) * blockSize_);
        // With 512-frame blocks the first call fills samples 0 to 511 and returns; the second
        // fills 512 to 1023, resets the counter and analyses. The block size must divide
        // kMobileBlock for the copies to end exactly at the buffer's end.
        mobileFill_ += blockSize_;
        if (mobileFill_ < kMobileBlock) return;
        mobileFill_ = 0;
        source = mobileFrames_;
    }
    // The encoder takes the first three planes in reverse order. The engine still gets inputs_
    // unchanged, so this order matters for the analysis alone.
    const float* ordered[4] = {source[2], source[1], source[0],
                               inputCount_ == 4 ? source[3] : nullptr};
    mobile_spac_encoder_analyse(encoder_, directions_, ordered, inputCount_);
}

int SpacProcessorLC::DoProcess() {
    float** out = output();
    if (!configured() || !inputAttached_ || !out || !out[0]) return 1;
    double masterGain = 1.0, yaw = 0.0, pitch = 0.0, roll = 0.0;
    bool mute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&mute);
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);
    // Muting zeroes the output gain but does not skip the block: analysis and engine still run, so
    // their state keeps advancing. Unmuted, a master gain of 0.5 gives 0.7 * 0.5 = 0.35.
    const float g = mute ? 0.0f : gain_ * static_cast<float>(masterGain);

    if (mobile_) {
        AnalyseMobile();
    } else {
        for (int c = 0; c < inputCount_; ++c) stft_->input[c] = inputs_[c];
        stft_analysis_process(stft_, buffers_->micSpectra, inputCount_, mute, nullptr);
        spac_analysis_process(analysis_, directions_, model_, buffers_->micSpectra);
    }
    float* ears[2] = {buffers_->left, buffers_->right};
    // The listener's angles go to the engine separately, after the analysis has written
    // directions_ without them.
    spac_lc_engine_process(engine_, inputs_, directions_, yaw, pitch, roll, ears);
    // Both ears go into the first output plane, which must hold 2 * blockSize_ floats; other
    // output planes are not written.
    float* o = out[0];
    for (int f = 0; f < blockSize_; ++f) {
        o[2 * f] = g * ears[0][f];
        o[2 * f + 1] = g * ears[1][f];
    }
    return 0;
}

}  // namespace vrprocessor

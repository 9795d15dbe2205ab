/*
 * Turns a four-channel spherical-harmonic block into interleaved stereo in three stages: input
 * copies, rotation by the listener's angles, then decoding into two ear planes. Init builds all
 * stages or none, and DoProcess takes a non-null rotator as the sign that they exist. Gain is
 * applied only in the final interleaving.
 */
#include "vrprocessor/processors/sh/sh_binaural_processor.h"

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/sh/sh_binaural_decoder.h"
#include "vrprocessor/sh/sh_rotator.h"

namespace vrprocessor {
namespace {

constexpr int kShInputs = 4;

}  // namespace

ShBinauralProcessor::~ShBinauralProcessor() {
    // Deinit returns early when the processor is not configured, so the engines are freed once
    // more by the explicit call; FreeEngines leaves the pointers null.
    Deinit();
    FreeEngines();
}

void ShBinauralProcessor::FreeEngines() {
    sh_rotator_free(rotator_);
    sh_binaural_free(decoder_);
    clean_planes_free(&clean_);
    for (float*& p : ears_) {
        aligned_free(p);
        p = nullptr;
    }
    rotator_ = nullptr;
    decoder_ = nullptr;
}

int ShBinauralProcessor::Init(const ProcessorConfig& config) {
    // Init may run again on a built processor; freeing first keeps the old engines from leaking.
    FreeEngines();
    gain_ = kOutputScale;
    // The chain stops at the first failure, and FreeEngines then drops whatever was already built.
    const bool ok = sh_rotator_create(&rotator_, 1, config.blockSize) == 0 &&
                    sh_binaural_create(&decoder_, 1, config.blockSize) == 0 &&
                    (ears_[0] = aligned_floats(config.blockSize)) &&
                    (ears_[1] = aligned_floats(config.blockSize)) &&
                    clean_planes_create(&clean_, kShInputs, config.blockSize) == 0;
    if (!ok) {
        FreeEngines();
        return 1;
    }
    return 0;
}

void ShBinauralProcessor::Deinit() {
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

int ShBinauralProcessor::DoProcess() {
    float** out = output();
    if (!rotator_ || !input_ || !out || !out[0]) return 1;
    for (int c = 0; c < kShInputs; ++c)
        if (!input_[c]) return 1;
    double masterGain = 1.0;
    bool masterMute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&masterMute);
    // Mute only zeroes this factor; rotator and decoder still run, so they keep following the
    // stream and the head angles.
    const float g = masterMute ? 0.0f : static_cast<float>(gain_ * masterGain);
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);
    sh_rotator_process(rotator_, clean_planes_fill(&clean_, input_), yaw, pitch, roll);
    sh_binaural_process(decoder_, rotator_->output, ears_);
    const int frames = config().blockSize;
    // Frame f fills samples 2f (left) and 2f + 1 (right): frame 3 goes to 6 and 7.
    float* dst = out[0];
    for (int f = 0; f < frames; ++f) {
        *dst++ = g * ears_[0][f];
        *dst++ = g * ears_[1][f];
    }
    return 0;
}

}  // namespace vrprocessor

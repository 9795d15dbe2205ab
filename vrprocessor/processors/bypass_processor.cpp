/*
 * Scales the input planes by the output master gain and interleaves them into the first output
 * block, padding each frame with zeros where outputs outnumber inputs.
 */
#include "vrprocessor/processors/bypass_processor.h"

#include <algorithm>

#include "vrprocessor/framework/processor_kinds.h"

namespace vrprocessor {

BypassProcessor::~BypassProcessor() {
    Deinit();
}

void BypassProcessor::Deinit() {
    if (!configured()) return;
    ReleaseControls();
    clearConfigured();
}

int BypassProcessor::Init(const ProcessorConfig& config) {
    gain_ = 1.0f;
    return 0;
}

int BypassProcessor::DoProcess() {
    float** outputs = output();
    if (!input_ || !outputs || !outputs[0]) return 1;
    const ProcessorConfig& c = config();
    const int n = std::min(c.inputChannels, c.outputChannels);
    // 2 inputs and 6 outputs give n = 2 and 4 zeros per frame; 6 inputs and 2 outputs give n = 2
    // and none.
    const int zeros = std::max(c.outputChannels - c.inputChannels, 0);
    // Dropped inputs are not checked, so their planes may be null.
    for (int ch = 0; ch < n; ++ch)
        if (!input_[ch]) return 1;

    double masterGain = 1.0;
    bool masterMute = false;
    if (IChannelControl* out = GetOutputControl()) {
        out->GetMasterGain(&masterGain);
        out->GetMasterMute(&masterMute);
    }
    const float gain = masterMute ? 0.0f : static_cast<float>(gain_ * masterGain);

    float* dst = outputs[0];
    for (int i = 0; i < c.blockSize; ++i) {
        for (int ch = 0; ch < n; ++ch) *dst++ = gain * input_[ch][i];
        for (int k = 0; k < zeros; ++k) *dst++ = 0.0f;
    }
    return 0;
}

}  // namespace vrprocessor

#pragma once
// The record every internal processor is configured from: built by the facade from the host's
// output and stream configurations, copied into the processor by BaseProcessor::Configure.
#include <memory>
#include <string>

#include "vrprocessor/framework/loudspeaker_setup.h"

namespace vrprocessor {

struct ProcessorConfig {
    ProcessorConfig();
    ProcessorConfig(const ProcessorConfig& other);
    ProcessorConfig& operator=(const ProcessorConfig& other);
    ~ProcessorConfig();

    int inputChannels = 0;   // input planes per block
    int outputChannels = 0;  // interleaved output channels
    int formatOk = 1;        // 1 when the stream's sample format is 1; every processor requires 1
    int reservedSet = 1;     // 1 when the output configuration's reserved field is 1; must be 0
    int blockSize = 0;       // frames per Process
    int sampleRate = 0;      // hertz
    std::string deviceName;  // microphone-array device name, or "binauralprocessorlc"
    // Output loudspeaker directions; a set-up of 0 loudspeakers by default. Copies are deep.
    std::unique_ptr<LoudspeakerSetup> outputSetup;
};

}  // namespace vrprocessor

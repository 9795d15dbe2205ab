/*
 * Gives ProcessorConfig deep-copy behaviour although it owns its loudspeaker set-up through a
 * unique_ptr. The copy constructor and the assignment list the fields by hand, so a new field must
 * be added to both. Because copying is user-declared, no move is generated and std::move on a
 * configuration still copies.
 */
#include "vrprocessor/framework/processor_config.h"

namespace vrprocessor {

ProcessorConfig::ProcessorConfig() {
    // Leaves a set-up of count 0 rather than a null pointer.
    LoudspeakerSetup::Create(outputSetup, 0);
}

ProcessorConfig::ProcessorConfig(const ProcessorConfig& other)
    : inputChannels(other.inputChannels),
      outputChannels(other.outputChannels),
      formatOk(other.formatOk),
      reservedSet(other.reservedSet),
      blockSize(other.blockSize),
      sampleRate(other.sampleRate),
      deviceName(other.deviceName) {
    LoudspeakerSetup::CopyAssign(outputSetup, other.outputSetup.get());
}

ProcessorConfig& ProcessorConfig::operator=(const ProcessorConfig& other) {
    if (this == &other) return *this;
    inputChannels = other.inputChannels;
    outputChannels = other.outputChannels;
    formatOk = other.formatOk;
    reservedSet = other.reservedSet;
    blockSize = other.blockSize;
    sampleRate = other.sampleRate;
    deviceName = other.deviceName;
    LoudspeakerSetup::CopyAssign(outputSetup, other.outputSetup.get());
    return *this;
}

ProcessorConfig::~ProcessorConfig() = default;

}  // namespace vrprocessor

// A second library that embeds the processing library, as the decoder library does: its
// registry must stay its own.
#include "vrprocessor/framework/processor_registry.h"

extern "C" {

__attribute__((visibility("default"))) int registry_probe_size() {
    return vrprocessor::ProcessorRegistry::Size();
}

__attribute__((visibility("default"))) int registry_probe_init() {
    return vrprocessor::ProcessorRegistry::Initialize() ? 0 : 1;
}

__attribute__((visibility("default"))) int registry_probe_can_make(int kind) {
    vrprocessor::IProcessor* p = vrprocessor::ProcessorRegistry::Create(kind);
    delete p;
    return p != nullptr;
}
}

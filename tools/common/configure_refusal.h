#pragma once
// Why a processor kind refuses a configuration, in words, for the tools that configure
// processors. The registry's check answers only yes or no; the reason is found by asking it
// again with one setting at a time changed, so the words follow the processors' own rules.
#include <string>

#include "vrprocessor/framework/processor_config.h"

namespace vektools {

// `result` is what Configure returned (non-zero). Names each setting the kind cannot take with
// any choice of the others ("a rate of 44100 Hz; kind 1 takes 48000 Hz only"), or, when the check
// passed, that the processor could not be set up with it.
std::string configure_refusal(int kind, const vrprocessor::ProcessorConfig& config, int result);

}  // namespace vektools

#pragma once
// Processor kinds of the registry, and what the framework knows of each renderer before it is
// built: the configuration it accepts and the controls it offers. A processor names its kind
// (BaseProcessor::kind) and the base answers its CheckConfig and Has... queries from these, so
// the two can never drift from what the facade expects.
#include "vrprocessor/framework/processor_config.h"

namespace vrprocessor {

enum ProcessorKind {
    kBypassProcessor = 0,            // loudspeaker output of a "bypass" channel bed
    kBinauralProcessor = 1,          // objects or channel bed to headphones
    kBinauralProcessorLC = 2,        // the same, low complexity
    kSpacProcessor = 3,              // 8-microphone array to headphones
    kSpacProcessorLC = 4,            // 3- and 4-microphone arrays to headphones
    kLsSpacProcessor = 5,            // microphone array to loudspeakers
    kLsSpacShProcessor = 6,          // microphone array to first-order spherical harmonics
    kLsShProcessor = 7,              // channel bed to spherical harmonics
    kSpacAnalysisProcessor = 8,      // microphone-array analysis only
    kSpacSynthesisProcessor = 9,     // transport channels + direction metadata to headphones
    kLsSpacSynthesisProcessor = 10,  // the same to loudspeakers
    kMobileAnalysisProcessor = 11,   // analysis for small mobile arrays
    kSpacSynthesisProcessorLC = 12,  // synthesis to headphones, low complexity
    kShBinauralProcessor = 13,       // first-order spherical harmonics to headphones
};
constexpr int kProcessorKindCount = 14;

struct ProcessorCapabilities {
    bool input = false;
    bool inputSpatial = false;
    bool output = false;
    bool listener = false;
    bool analysisMetadata = false;
    bool synthesisMetadata = false;
    bool agc = false;
};

// The controls processor `kind` offers; all false for an unknown kind.
ProcessorCapabilities processor_capabilities(int kind);

// 0 when processor `kind` accepts `config`, 1 when it refuses it (and for an unknown kind).
int processor_check_config(int kind, const ProcessorConfig& config);

}  // namespace vrprocessor

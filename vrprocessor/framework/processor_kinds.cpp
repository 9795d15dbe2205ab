/*
 * Decides which configurations each processor kind accepts and which controls it offers.
 * processor_check_config passes through accepts, which applies the rules common to all kinds
 * before the switch tests the kind's own block size, device name and channel counts.
 * processor_capabilities depends on the kind alone and never looks at a configuration. An unknown
 * kind is refused by the first and gets no controls from the second.
 */
#include "vrprocessor/framework/processor_kinds.h"

#include <initializer_list>
#include <string>

namespace vrprocessor {
namespace {

// Every processor renders 48 kHz only: its filter tables are designed for that rate.
constexpr int kRate = 48000;
// The block the renderers' filterbanks are built around; a few also take twice that.
constexpr int kBlock = 512;
constexpr int kLongBlock = 1024;

// Output counts a microphone-array renderer accepts without an explicit loudspeaker set-up:
// those with a default layout.
bool has_default_layout(int outputs) {
    // These counts must stay in step with the rows of kDefaultLayouts: a count listed here without
    // a row would be accepted with every loudspeaker at (0, 0).
    for (int n : {2, 4, 5, 7, 8, 10, 13, 14})
        if (outputs == n) return true;
    return false;
}

// Compares the text exactly, including case.
bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool one_of(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (value == v) return true;
    return false;
}

// An output set-up with a count has the output count.
bool setup_count_matches(const ProcessorConfig& c) {
    // A null set-up is treated like one with count 0.
    const int speakers = c.outputSetup ? c.outputSetup->count() : 0;
    return speakers == 0 || speakers == c.outputChannels;
}

// Stricter than setup_count_matches when the set-up is empty: the output count must then have a
// default layout. Six outputs are refused with an empty set-up but accepted with one that holds
// six loudspeakers.
bool setup_matches(const ProcessorConfig& c) {
    const int speakers = c.outputSetup ? c.outputSetup->count() : 0;
    if (speakers == 0) return has_default_layout(c.outputChannels);
    return speakers == c.outputChannels;
}

bool accepts(int kind, const ProcessorConfig& c) {
    // A default-constructed configuration fails here for every kind, since reservedSet starts at 1
    // and sampleRate at 0; both must be filled in first.
    if (c.formatOk != 1 || c.reservedSet != 0 || c.sampleRate != kRate) return false;
    const std::string& dev = c.deviceName;
    switch (kind) {
        case kBypassProcessor:
            return c.blockSize == kBlock && dev.empty() && c.inputChannels > 0 &&
                   c.outputChannels > 0;
        case kBinauralProcessor:
            return c.blockSize == kBlock && dev.empty() && c.inputChannels >= 1 &&
                   c.outputChannels == 2;
        // The device name is not tested, so a configuration named "binauralprocessorlc" passes
        // here while kBinauralProcessor, which needs an empty name, refuses it.
        case kBinauralProcessorLC:
            return c.blockSize == kBlock && c.inputChannels >= 1 && c.outputChannels == 2;
        case kSpacProcessor:
            return c.blockSize == kBlock && one_of(dev, {"tz0", "tz1"}) && c.inputChannels == 8 &&
                   c.outputChannels == 2;
        // Any non-empty name is accepted, but "tz0" and "tz1" tie the input count to 8: "marlo"
        // with 4 inputs passes, "tz1" with 4 does not.
        case kSpacProcessorLC:
            // The cube and square arrays' own analysis is built for eight microphones.
            return one_of(c.blockSize, {kBlock, kLongBlock}) && !dev.empty() &&
                   one_of(c.inputChannels, {3, 4, 8}) && c.outputChannels == 2 &&
                   (!one_of(dev, {"tz0", "tz1"}) || c.inputChannels == 8);
        // Both loudspeaker kinds share one rule, and neither tests the device name.
        case kLsSpacProcessor:
        case kLsSpacSynthesisProcessor:
            return c.blockSize == kBlock && c.inputChannels == 8 && setup_matches(c);
        case kLsSpacShProcessor:
            // The outputs are spherical-harmonic channels, not loudspeakers: only a set-up that
            // names a count has to agree with them.
            return c.blockSize == kBlock && one_of(dev, {"tz0", "tz1"}) && c.inputChannels == 8 &&
                   one_of(c.outputChannels, {1, 4}) && setup_count_matches(c);
        // The only kind here that takes any positive block size.
        case kLsShProcessor:
            return c.blockSize > 0 && dev.empty() && c.inputChannels >= 1 &&
                   one_of(c.outputChannels, {1, 4});
        case kSpacAnalysisProcessor:
            return c.blockSize == kBlock && one_of(dev, {"tz0", "tz1", "tz1AnalysisMicEq"}) &&
                   c.inputChannels == 8 && one_of(c.outputChannels, {8, 2});
        case kSpacSynthesisProcessor:
            return c.blockSize == kBlock && dev.empty() && c.inputChannels == 8 &&
                   c.outputChannels == 2;
        // Name and microphone count are checked as a pair: "marlo10" goes with 3 inputs, "marlo"
        // with 4, and swapping them is refused. Only the long block is taken.
        case kMobileAnalysisProcessor:
            return c.blockSize == kLongBlock && c.outputChannels == 2 &&
                   ((c.inputChannels == 3 && dev == "marlo10") ||
                    (c.inputChannels == 4 && one_of(dev, {"tovin4mic", "marlo"})));
        case kSpacSynthesisProcessorLC:
            return one_of(c.blockSize, {kBlock, kLongBlock}) && dev.empty() &&
                   one_of(c.inputChannels, {2, 4, 8}) && c.outputChannels == 2;
        case kShBinauralProcessor:
            return c.blockSize == kBlock && dev.empty() && c.inputChannels == 4 &&
                   c.outputChannels == 2;
        default:
            return false;
    }
}

}  // namespace

// The values are positional and follow the field order of ProcessorCapabilities. All are bool, so
// reordering or inserting a field would shift their meaning without a compile error.
ProcessorCapabilities processor_capabilities(int kind) {
    //                    in     spatial output listen analys synth  agc
    switch (kind) {
        case kBypassProcessor:
            return {true, false, true, false, false, false, false};
        case kBinauralProcessor:
            return {true, true, true, true, false, false, true};
        case kBinauralProcessorLC:
            return {true, true, true, true, false, false, false};
        case kSpacProcessor:
            return {true, false, true, true, false, false, true};
        case kSpacProcessorLC:
            return {true, false, true, true, false, false, false};
        case kLsSpacProcessor:
            return {true, false, true, false, false, false, false};
        case kLsSpacShProcessor:
            return {true, false, true, false, false, false, false};
        case kLsShProcessor:
            return {true, true, true, false, false, false, false};
        case kSpacAnalysisProcessor:
            return {true, false, true, false, true, false, false};
        case kSpacSynthesisProcessor:
            return {false, false, true, true, false, true, false};
        case kLsSpacSynthesisProcessor:
            return {true, false, true, false, false, true, false};
        case kMobileAnalysisProcessor:
            return {true, false, true, false, true, false, false};
        case kSpacSynthesisProcessorLC:
            return {false, false, true, true, false, true, true};
        case kShBinauralProcessor:
            return {false, false, true, true, false, false, false};
        default:
            // Empty braces fall back on the member initializers, which are all false.
            return {};
    }
}

int processor_check_config(int kind, const ProcessorConfig& config) {
    return accepts(kind, config) ? 0 : 1;
}

}  // namespace vrprocessor

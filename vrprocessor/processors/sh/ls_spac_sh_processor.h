#pragma once
// Kind 6: renders the eight signals of a "tz0" or "tz1" microphone array to first-order
// spherical harmonics, W, Y, Z, X (4 outputs) or W alone (1 output). It runs the kind-5 engine
// (ls_spac_processor.h) on the default layout of 14 virtual loudspeakers and encodes each
// loudspeaker plane at its direction: output sample (f, k) = 0.7 x master gain x sum over the
// loudspeakers s of vector[s][k] x plane s [f], with vector = (1, cos e sin a, sin e, cos e cos a).
// Analysis, controls, mute and latency (one block) are those of kind 5.
//
// Threads: none of its own, no locks. Configure on the set-up thread; controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include <array>

#include "vrprocessor/processors/spac/ls_spac_processor.h"

namespace vrprocessor {

class LsSpacShProcessor : public LsSpacProcessor {
public:
    int kind() const override { return kLsSpacShProcessor; }
    static constexpr int kVirtualSpeakers = 14;
    static constexpr int kShChannels = 4;

    LsSpacShProcessor() = default;

protected:
    // 512-frame blocks at 48 kHz, device exactly "tz0" or "tz1", 8 inputs, 1 or 4 outputs; an
    // output set-up with a count must have that count.
    // The kind-5 engine on the 14 default directions; 1 when it cannot be built.
    int Init(const ProcessorConfig& config) override;
    void WriteOutput(float* out) override;

private:
    // Per virtual loudspeaker, its unit-gain first-order vector W, Y, Z, X.
    std::array<std::array<float, kShChannels>, kVirtualSpeakers> encoding_{};
    int outputs_ = 0;
};

}  // namespace vrprocessor

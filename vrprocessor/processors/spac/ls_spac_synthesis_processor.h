#pragma once
// Kind 10: renders eight transport channels plus their direction metadata to a loudspeaker
// layout of 2 to 14 loudspeakers with the full spatial-capture engine. The renderer of the
// spatial decoder for loudspeaker output: the owner hands it the metadata configuration
// (SetConfiguration of the synthesis metadata control) before the first block and the block
// metadata before every block, then processes. No listener: the layout stands in the room. One
// block of 512 planar frames at 48 kHz in, one interleaved block of the layout's channels out
// (frame-major), latency one block.
//
// The layout is the configuration's output set-up when it has a count, otherwise the default
// layout for the output channel count; Configure fails (1) when no panner can be built for it.
// Every block reads the stored configuration: one of 32 bands and eight transport channels sets
// the band frequencies, the gains and the microphone positions (the triangulation and the
// diffuse pairing stay as built); one of another shape is not applied and the last one applied
// stays. Without any configuration applied yet, Process returns -1 and writes nothing. Until
// block metadata of 32 bands arrives every band is rendered with ratio 0, all diffuse; metadata
// of another shape leaves the previous block's in place. A muted output analyses silence.
//
// Threads: none of its own, no locks. Configure on the set-up thread; controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/spac/spac_loudspeaker_engine.h"

namespace vrprocessor {

class LsSpacSynthesisProcessor : public virtual BaseProcessor {
public:
    int kind() const override { return kLsSpacSynthesisProcessor; }
    LsSpacSynthesisProcessor() = default;
    ~LsSpacSynthesisProcessor() override;

    void Deinit() override;
    // Keeps the eight transport planes (blockSize floats each) for the next block; null
    // detaches the input.
    void SetInput(float** planes) override;

    // The engine, for inspection between blocks (tests, diagnostics).
    const SpacLoudspeakerEngine& engine() const { return engine_; }

    static constexpr float kOutputGain = 0.7f;

protected:
    int Init(const ProcessorConfig& config) override;
    // -1 without writing while no engine is built or no configuration was ever applied; 1
    // without rendering when no input or output is attached; else 0.
    int DoProcess() override;

private:
    SpacLoudspeakerEngine engine_;
    bool configApplied_ = false;
};

}  // namespace vrprocessor

#pragma once
// Kind 5: renders the eight signals of a "tz0" or "tz1" microphone array to a loudspeaker
// layout of 2 to 14 loudspeakers: it analyses the direction and directness of the sound per
// band itself (spac/spac_analysis.h) and renders with the engine of spac_loudspeaker_engine.h.
// No listener: the layout stands in the room. One block of 512 planar frames at 48 kHz in, one
// interleaved block of the layout's channels out (frame-major), latency one block.
//
// The layout is the configuration's output set-up when it has a count, otherwise the default
// layout for the output channel count; Configure fails (1) when no panner can be built for it.
// A muted output analyses silence and still writes 0.7 x master gain x the planes, so the sound
// decays through the filterbank tails. The input control exists; its gains and mutes are not
// read.
//
// Derived processors render the same engine for another output: they build it with
// InitEngine and replace WriteOutput, which runs at the end of every block.
//
// Threads: none of its own, no locks. Configure on the set-up thread; controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/spac/spac_band_directions.h"
#include "vrprocessor/processors/spac/spac_loudspeaker_engine.h"

namespace vrprocessor {

class LsSpacProcessor : public ISpacBandDirections, public virtual BaseProcessor {
public:
    int kind() const override { return kLsSpacProcessor; }
    LsSpacProcessor() = default;
    ~LsSpacProcessor() override;

    void Deinit() override;
    // Keeps the eight microphone planes (blockSize floats each): plane i feeds the engine's
    // microphone slot inputOrder[i] ("tz0": 5, 1, 4, 0, 7, 3, 6, 2; identity otherwise). Null
    // detaches the input.
    void SetInput(float** planes) override;

    const SourceDirections* BandDirections() const override;
    // The engine, for inspection between blocks (tests, diagnostics).
    const SpacLoudspeakerEngine& engine() const { return engine_; }

    static constexpr float kOutputGain = 0.7f;

protected:
    int Init(const ProcessorConfig& config) override;
    // -1 while no engine is built; 1 without rendering when no input or output is attached;
    // else 0.
    int DoProcess() override;

    // Builds the engine for the configuration's inputs and device tuning and the `speakers`
    // loudspeakers at azimuthDeg / elevationDeg. 0, or 1 (nothing kept) when no panner can be
    // built for them.
    int InitEngine(const ProcessorConfig& config, const float* azimuthDeg,
                   const float* elevationDeg, int speakers);
    // Writes the block rendered into engine().loudspeakerPlanes() to the interleaved output
    // `out`: here sample (f, j) = OutputGain() x plane j [f] for every loudspeaker j.
    virtual void WriteOutput(float* out);
    // 0.7 x the output control's master gain.
    float OutputGain();

private:
    SpacLoudspeakerEngine engine_;
};

}  // namespace vrprocessor

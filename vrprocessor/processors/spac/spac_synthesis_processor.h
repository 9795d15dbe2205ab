#pragma once
// Kind 9: renders eight transport channels plus their direction metadata to headphones with the
// full spatial-capture engine, turning with the listener. The renderer of the spatial decoder
// for eight transport channels: the owner hands it the metadata configuration once
// (SetConfiguration of the synthesis metadata control) and the block metadata before every
// block (SetBlockMetadata), sets the listener orientation and processes. One block of 512
// planar frames at 48 kHz in, one interleaved stereo block out; latency one block.
//
// Per block: the directions and ratios of the block metadata's last time slot, the delay search
// on the block's transport spectra, rotation by the listener, then the engine of
// spac_binaural_engine.h; the output is 0.7 x master gain x the engine's left and right. A
// muted output analyses silence: the sound decays through the filterbank tails.
//
// Usable from Configure on with the built-in "tz1" geometry and gains; a configuration of 32
// bands and eight transport channels replaces the band frequencies, the gains and the
// microphone positions in place (any other is ignored). Until block metadata of 32 bands
// arrives every band is rendered with ratio 0, all diffuse; metadata of another shape leaves the
// previous block's in place.
//
// Threads: none of its own, no locks. Configure on the set-up thread; controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/spac/spac_binaural_engine.h"

namespace vrprocessor {

class SpacSynthesisProcessor : public ISynthesisMetadataControlObserver,
                               public virtual BaseProcessor {
public:
    int kind() const override { return kSpacSynthesisProcessor; }
    SpacSynthesisProcessor() = default;
    ~SpacSynthesisProcessor() override;

    void Deinit() override;
    // Keeps the eight transport planes (blockSize floats each) for the next block; null
    // detaches the input.
    void SetInput(float** planes) override;

    // Called by the synthesis metadata control after it stored a new configuration.
    void ConfigurationChanged(int bandCount, int transportChannels) override;

    // The engine, for inspection between blocks (tests, diagnostics).
    const SpacBinauralEngine& engine() const { return engine_; }

    static constexpr float kOutputGain = 0.7f;

protected:
    int Init(const ProcessorConfig& config) override;
    // -1 without writing while the microphone triangulation is missing; 1 without rendering
    // when no input or output is attached; else 0.
    int DoProcess() override;

private:
    SpacBinauralEngine engine_;
};

}  // namespace vrprocessor

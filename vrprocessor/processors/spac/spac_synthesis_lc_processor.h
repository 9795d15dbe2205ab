#pragma once
// Kind 12: renders 2, 4 or 8 transport channels plus their direction metadata to headphones with
// the low-complexity spatial-capture engine (spac/spac_lc_engine.h), turning with the listener.
// The spatial decoder's renderer for transport other than eight channels: the owner hands it
// the metadata configuration (SetConfiguration of the synthesis metadata control) and the block
// metadata before every block (SetBlockMetadata), sets the listener orientation and processes.
// Blocks of 512 or 1024 planar frames at 48 kHz in, one interleaved stereo block out.
//
// Nothing renders until a configuration of 32 bands for the configured number of transport
// channels arrives: Process returns -1 and leaves the output alone. Each such configuration
// rebuilds the engine from scratch (ring, sweeps and selection restart); one of another band
// count releases it; one for another channel count, or whose vectors are shorter than its
// counts promise, is ignored. Block metadata of another shape leaves the previous block's in
// place; before any, every band comes from the front with ratio 0 (all diffuse).
//
// Output: 0.7 x master gain x the engine's ears (0 while muted); with the gain control in a mode
// other than 0 the simple limiter applies that gain and keeps every sample within [-1, 1].
//
// Threads: none of its own, no locks. Configure and configurations on the set-up side; controls
// and Process on one thread at a time. The engine is built when a configuration arrives;
// DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

struct AgcLimiter;
struct SourceDirections;
struct SpacLcEngine;

class SpacSynthesisProcessorLC : public ISynthesisMetadataControlObserver,
                                 public virtual BaseProcessor {
public:
    int kind() const override { return kSpacSynthesisProcessorLC; }
    SpacSynthesisProcessorLC() = default;
    ~SpacSynthesisProcessorLC() override;

    void Deinit() override;
    // Keeps the configured number of transport planes (blockSize floats each); null detaches.
    void SetInput(float** planes) override;

    void ConfigurationChanged(int bandCount, int transportChannels) override;
    // A ".agc" record (kind 'G') of the limiter, once the engine is built.
    void RegisterTraces(TraceManager& traces) override;

    bool built() const { return engine_ != nullptr; }
    const SpacLcEngine* engine() const { return engine_; }

    static constexpr float kOutputGain = 0.7f;

protected:
    int Init(const ProcessorConfig& config) override;
    // -1 without writing while the engine is not built; 1 without rendering when no input or
    // output is attached; else 0.
    int DoProcess() override;

private:
    void ReleaseEngine();
    void BuildEngine();

    SpacLcEngine* engine_ = nullptr;
    SourceDirections* bandDirections_ = nullptr;
    AgcLimiter* limiter_ = nullptr;
    float* planes_[2] = {};
    float* inputs_[8] = {};
    int inputCount_ = 0;
    int blockSize_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor

#pragma once
// Kind 2: the low-complexity binaural renderer. Same inputs and outputs as kind 1 (objects or a
// channel bed, up to 32 channels, to headphones, turning with the listener's head; blocks of 512
// planar frames at 48 kHz in, one interleaved stereo block out), at a fraction of its cost: no
// 1024-point transforms and no long convolutions on the direct path. Each input is filtered with
// its own interpolated head-related filter in a 128-band block filterbank, and the diffuse parts
// of all inputs feed one shared late reverberation (binaural_lc_engine.h). There is no
// automatic gain control. Latency: 9 x 128 frames.
//
// Threads: none of its own, no locks; the same rules as kind 1. Init allocates everything and
// reports any failure (Configure then fails and nothing is rendered); DoProcess allocates
// nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/binaural/binaural_channel_observer.h"

namespace vrprocessor {

struct BinauralBuffers;
struct BinauralLcEngine;
struct ChannelGains;
struct SourceDirections;

class BinauralProcessorLC : public BinauralChannelObserver, public virtual BaseProcessor {
public:
    int kind() const override { return kBinauralProcessorLC; }
    BinauralProcessorLC() = default;
    ~BinauralProcessorLC() override;

    void Deinit() override;
    // Keeps the inputChannels plane pointers (blockSize floats each) for the next block.
    void SetInput(float** planes) override;

    // The engine, null until a successful Configure (read-only use: tests and tools).
    const BinauralLcEngine* engine() const { return engine_; }

    // Fixed processing parameters set by Init.
    static constexpr float kOutputScale = 0.65f;
    static constexpr int kVirtualSpeakers = 12;  // fixes the distance model's diffuse factor
    // Bring a channel at the default direct ratio 0.83 to the engine at gains 1:
    // 1 / sqrt(0.83) and 1 / (0.5 sqrt(0.17)).
    static constexpr float kDirectNormalisation = 1.0976427f;
    static constexpr float kDiffuseNormalisation = 4.8507123f;

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when not configured or no input plane or output block is attached.
    int DoProcess() override;

private:
    void FreeEngines();

    BinauralBuffers* buffers_ = nullptr;
    SourceDirections* sources_ = nullptr;
    ChannelGains* gains_ = nullptr;
    BinauralLcEngine* engine_ = nullptr;
    float** planes_ = nullptr;  // inputChannels: the planes of the next block
    float outputScale_ = 0.0f;
    int speakerCount_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor

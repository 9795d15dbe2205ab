#pragma once
// Kind 4: the signals of a microphone array straight to headphones at low cost. The direction
// and directness of the sound per band come from the array's own analysis ("tz0" and "tz1",
// eight microphones, spac/spac_analysis.h) or from the mobile encoder (every other name, three
// or four microphones, spac/mobile_spac_encoder.h); the low-complexity engine
// (spac/spac_lc_engine.h) then renders the microphones with them, turning with the listener.
// Blocks of 512 or 1024 planar frames at 48 kHz in, one interleaved stereo block out
// (0.7 x master gain, 0 while muted); the first blocks are silent while the engine's look-ahead
// fills.
//
// - "tz0", "tz1": eight inputs only (the analysis is built for eight microphones); "tz0" inputs
//   are reordered into the engine's microphone order; the diffuse gains are the tuning's,
//   scaled by its equaliser.
// - Mobile devices ("marlo", "marlo10", "tovin4mic"): band layout, equaliser and microphone
//   directions come from the device; the ears are always taken from microphones 0 and 1. The
//   encoder analyses 1024 frames at a time, so with 512-frame blocks the directions change every
//   second block. A name no device row matches gives no encoder: the engine renders with the
//   directions it starts with.
//
// Threads: none of its own, no locks. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/spac/spac_band_directions.h"

namespace vrprocessor {

struct MobileSpacEncoder;
struct SourceDirections;
struct SpacAnalysisState;
struct SpacArrayModel;
struct SpacBlockBuffers;
struct SpacLcEngine;

class SpacProcessorLC : public ISpacBandDirections, public virtual BaseProcessor {
public:
    int kind() const override { return kSpacProcessorLC; }
    SpacProcessorLC() = default;
    ~SpacProcessorLC() override;

    void Deinit() override;
    // Keeps the input planes (blockSize floats each); "tz0" places plane i in microphone slot
    // inputOrder[i]. Null detaches.
    void SetInput(float** planes) override;

    // The band directions the last block analysed (null before Configure).
    const SourceDirections* BandDirections() const override { return directions_; }

    static constexpr float kOutputGain = 0.7f;
    static constexpr int kMaxInputs = 8;

    // For inspection between blocks.
    const SpacLcEngine* engine() const { return engine_; }
    const SourceDirections* directions() const { return directions_; }
    const MobileSpacEncoder* encoder() const { return encoder_; }
    const StftAnalysis* stft() const { return stft_; }
    const float* bandFrequencies() const { return bandFrequency_; }
    const float* diffuseGains() const { return diffuseGain_; }
    const SpacBlockBuffers* buffers() const { return buffers_; }
    // The plane SetInput put into microphone slot `slot`.
    const float* slotInput(int slot) const { return inputs_[slot]; }

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when no input or output is attached; else 0.
    int DoProcess() override;

private:
    void FreeEngines();
    bool BuildArrayAnalysis();
    void TakeMobileDevice(const char* name, float* azimuth, float* elevation);
    void AnalyseMobile();

    bool mobile_ = false;
    int tuning_ = 0;
    int inputCount_ = 0;
    int blockSize_ = 0;
    bool inputAttached_ = false;
    float* inputs_[kMaxInputs] = {};  // in microphone slot order
    StftAnalysis* stft_ = nullptr;
    SpacBlockBuffers* buffers_ = nullptr;
    SpacArrayModel* model_ = nullptr;
    SpacAnalysisState* analysis_ = nullptr;
    MobileSpacEncoder* encoder_ = nullptr;
    float* mobileFrames_[4] = {};  // the encoder's 1024-frame blocks when blocks are shorter
    int mobileFill_ = 0;
    SourceDirections* directions_ = nullptr;
    SpacLcEngine* engine_ = nullptr;
    float bandFrequency_[32] = {};
    float diffuseGain_[32] = {};
};

}  // namespace vrprocessor

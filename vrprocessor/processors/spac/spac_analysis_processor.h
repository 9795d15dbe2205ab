#pragma once
// Kind 8: the capture side of spatial audio capture. Takes the eight signals of a "tz0" or "tz1"
// microphone array (512 planar frames at 48 kHz per block), analyses the direction and
// directness of the sound per band and block, and produces transport audio plus the direction
// metadata the synthesis processors consume.
//
// - 8 outputs: the eight microphone signals themselves (equalised with "tz1AnalysisMicEq"), in
//   the engine's microphone order, are the transport; no added latency. The metadata of a block
//   describes that block.
// - 2 outputs: microphones 0 and 6, scaled per band to the energy of two average microphones,
//   through an STFT synthesis that delays them by one block; the metadata published after block
//   n is the analysis of block n - 1, so it stays aligned with the audio.
//
// The metadata is read from the analysis metadata control: GetConfiguration (written once in
// Init: 32 bands, 1 time slot, the transport microphones' directions) and GetBlockMetadata
// (rewritten by every Process).
//
// Threads: none of its own, no locks; Configure on the set-up thread, controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

struct SpacArrayModel;
struct SpacBlockBuffers;
struct SpacAnalysisState;
struct SpacTransportMix;
struct SourceDirections;
struct MicEqualizer;

class SpacAnalysisProcessor : public virtual BaseProcessor {
public:
    int kind() const override { return kSpacAnalysisProcessor; }
    SpacAnalysisProcessor() = default;
    ~SpacAnalysisProcessor() override;

    void Deinit() override;
    // Keeps the eight plane pointers (blockSize floats each): plane i feeds the engine's
    // microphone slot inputOrder[i] ("tz0": 5, 1, 4, 0, 7, 3, 6, 2; identity otherwise). Null
    // detaches the input.
    void SetInput(float** planes) override;

    static constexpr int kDirections = 36;
    static constexpr int kBands = 32;
    static constexpr int kTransportMicA = 0;
    static constexpr int kTransportMicB = 6;

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when no input or output is attached; else 0.
    int DoProcess() override;

private:
    void FreeEngines();
    bool BuildTransport();
    void ProcessEightOutputs(float gain);
    void ProcessTwoOutputs(float gain);

    SpacBlockBuffers* buffers_ = nullptr;
    SpacArrayModel* model_ = nullptr;
    StftAnalysis* analysis_ = nullptr;
    float* stftInput_[8] = {};  // owned: the (equalised) block per microphone slot
    float* inputs_[8] = {};     // the host's planes, in microphone slot order
    SpacAnalysisState* state_ = nullptr;
    SourceDirections* directions_[2] = {};
    int fillIndex_ = 0;
    SpacTransportMix* transport_ = nullptr;
    StftSynthesis* synthesis_ = nullptr;
    Spectrum transportSpectra_[2] = {};
    float* transportPlanes_[2] = {};
    MicEqualizer* equalizer_ = nullptr;
    int inputCount_ = 0;
    int outputCount_ = 0;
    int tuning_ = 0;
    int diffuseCount_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor

#pragma once
// Kind 1: renders up to 32 input channels (a loudspeaker bed or free objects) to headphones and
// turns the scene with the listener's head. One block of 512 planar frames at 48 kHz in, one
// interleaved stereo block out.
//
// Per block: STFT analysis of the inputs (1024-point frames, hop 512); each channel is split by
// the distance model into a direct part, panned onto 36 fixed directions with frequency-dependent
// normalisation, and a diffuse part, spread over 12 virtual loudspeakers. The direct part never
// returns to samples per direction: each direction's spectrum is multiplied by its measured ear
// responses and summed per ear before the synthesis (dsp/stft_ear_filter.h). After synthesis each
// loudspeaker is convolved with its long room response (4096-point) joined with the ear responses
// of its direction, summed per ear (dsp/room_ear_convolver.h); both parts add into left and
// right. The automatic gain control
// sets one gain per band before the panners and limits the ear signals afterwards (dsp/agc.h);
// control modes 1, 2, 3 are its internal modes 2, 1, 0, any other control mode switches it off.
// Latency: one hop (512 frames).
//
// Threads: none of its own, no locks. Configure runs on the host's set-up thread, the controls
// are written and Process runs on one thread at a time. Init allocates everything; DoProcess
// allocates nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/controls.h"
#include "vrprocessor/processors/binaural/binaural_channel_observer.h"

namespace vrprocessor {

struct StftAnalysis;
struct StftSynthesis;
struct BinauralBuffers;
struct ChannelGains;
struct SourceDirections;
struct DirectionPanner;
struct VirtualSpeakerPanner;
struct RoomEarConvolver;
struct StftEarFilter;
struct AirAbsorption;
struct AgcState;
class TraceRecord;

// The input-control observers (gains, mutes, positions, channel modes) are the shared ones of
// BinauralChannelObserver.
class BinauralProcessor : public BinauralChannelObserver, public virtual BaseProcessor {
public:
    int kind() const override { return kBinauralProcessor; }
    BinauralProcessor() = default;
    ~BinauralProcessor() override;

    void Deinit() override;
    // Keeps the inputConfig channels' plane pointers (blockSize floats each) for the next block.
    void SetInput(float** planes) override;

    // Debug traces of a configured processor: the gain control's records (".agc") and a ".meta"
    // record (kind 'M') with one context per input: its plane (".inputchannels.wav") and its
    // direction in radians, set and rotated (".azi.wav", ".ele.wav", ".rotatedAzi.wav",
    // ".rotatedEle.wav").
    void RegisterTraces(TraceManager& traces) override;

    // Fixed processing parameters set by Init.
    static constexpr float kOutputScale = 0.5f;
    static constexpr int kDirections = 36;
    static constexpr int kVirtualSpeakers = 12;

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when no input plane or output block is attached; else 0.
    int DoProcess() override;

private:
    void FreeEngines();
    void UpdateGainControlMode();
    // The direct part's and the loudspeakers' ear filters from the stored responses; the
    // directions' angles (radians) into the arrays of kDirections floats.
    bool BuildEarFilters(float* azimuths, float* elevations);
    // ".meta" declarations; the context is the processor, the context index the input.
    static void DeclareMetaTraces(TraceRecord& record);

    StftAnalysis* analysis_ = nullptr;
    StftSynthesis* synthesis_ = nullptr;
    BinauralBuffers* buffers_ = nullptr;
    ChannelGains* gains_ = nullptr;
    SourceDirections* sources_ = nullptr;
    DirectionPanner* panner_ = nullptr;
    VirtualSpeakerPanner* speakerPanner_ = nullptr;
    StftEarFilter* directEars_ = nullptr;
    RoomEarConvolver* room_ = nullptr;
    AirAbsorption* air_ = nullptr;
    AgcState* agc_ = nullptr;

    float outputScale_ = 0.0f;
    int directionCount_ = 0;
    int speakerCount_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor

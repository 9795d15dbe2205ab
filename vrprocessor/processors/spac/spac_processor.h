#pragma once
// Kind 3: renders the eight signals of a "tz0" or "tz1" microphone array to headphones, turning
// with the listener. It analyses the direction and directness of the sound per band itself
// (spac/spac_analysis.h), rotates the band directions by the listener's head and renders with
// the engine of spac_binaural_engine.h, under the automatic gain control. One block of 512
// planar frames at 48 kHz in, one interleaved stereo block out; latency one block.
//
// Gain control: the control's mode maps to the internal mode (1 -> 2 limiter only, 2 -> 1
// tracking with the master gain, 3 -> 0 tracking, anything else -> 3 off); a change resets the
// gain control at the next block, which then fades in. Every block the gain control turns the
// master gain, the output gain 0.7 and (while tracking) the measured loudness into the
// synthesis' per-band gains; outside mode 3 its limiter then runs on the two ears. So with the
// control off (mode 0) the output follows 0.7 x master gain through the synthesis alone.
//
// A muted output analyses silence: the sound decays through the filterbank tails. The input
// control exists; its gains and mutes are not read.
//
// Threads: none of its own, no locks. Configure on the set-up thread; controls and Process on
// one thread at a time. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/spac/spac_band_directions.h"
#include "vrprocessor/processors/spac/spac_binaural_engine.h"

namespace vrprocessor {

struct AgcState;
class TraceRecord;

class SpacProcessor : public ISpacBandDirections, public virtual BaseProcessor {
public:
    int kind() const override { return kSpacProcessor; }
    SpacProcessor() = default;
    ~SpacProcessor() override;

    void Deinit() override;
    // Keeps the eight microphone planes (blockSize floats each): plane i feeds the engine's
    // microphone slot inputOrder[i] ("tz0": 5, 1, 4, 0, 7, 3, 6, 2; "tz1" in order). Null
    // detaches the input.
    void SetInput(float** planes) override;

    const SourceDirections* BandDirections() const override;
    // The gain control's traces and a ".meta" record (kind 'M'): the band azimuths and
    // elevations before and after the listener's rotation, 32 values a block each.
    void RegisterTraces(TraceManager& traces) override;

    // The engine and the gain control, for inspection between blocks (tests, diagnostics).
    const SpacBinauralEngine& engine() const { return engine_; }
    const AgcState* gainControl() const { return agc_; }
    // The internal gain-control mode of the last block (3 off).
    int gainControlMode() const { return agcMode_; }

    static constexpr float kOutputGain = 0.7f;

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when no input or output is attached; else 0.
    int DoProcess() override;

private:
    void FreeGainControl();
    void UpdateGainControlMode();
    static void DeclareMetaTraces(TraceRecord& record);

    SpacBinauralEngine engine_;
    AgcState* agc_ = nullptr;
    int agcMode_ = 3;
};

}  // namespace vrprocessor

#pragma once
// Kind 7: encodes a channel bed or objects into first-order spherical harmonics, W, Y, Z, X
// (4 outputs) or W alone (1 output). Each input is placed by the input spatial control and
// scaled by its gain (0 while muted), an object also by 1 / max(0.25, distance); the sum is
// scaled by 1 / (sqrt(2) sqrt(N)) for N inputs and the output master gain. Position, gain and
// mode changes fade in over the next block.
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/processors/binaural/binaural_channel_observer.h"

namespace vrprocessor {

struct ChannelGains;
struct ShEncoder;
struct SourceDirections;

// The controls' gains, mutes, positions and modes are stored by the shared channel observer;
// each accepted change then becomes the input's new encoder target.
class LsShProcessor : public BinauralChannelObserver, public virtual BaseProcessor {
public:
    int kind() const override { return kLsShProcessor; }
    LsShProcessor() = default;
    ~LsShProcessor() override;

    void Deinit() override;
    void SetInput(float** planes) override { input_ = planes; }

    int SetChannelGain(int channel, double gain) override;
    int SetChannelMute(int channel, bool mute) override;
    int SetPosition(int channel, double azimuth, double elevation, double distance) override;
    int SetChannelMode(int channel, int mode) override;

protected:
    // Nonzero when memory runs out (for a large block): nothing is left half built.
    int Init(const ProcessorConfig& config) override;
    // Returns 1 without rendering when no input or output has been attached.
    int DoProcess() override;

private:
    void FreeEngines();
    // Passes an accepted change (`result` kControlOk) on to the encoder; returns `result`.
    int UpdateInput(int channel, int result);

    ShEncoder* encoder_ = nullptr;
    ChannelGains* gains_ = nullptr;
    SourceDirections* sources_ = nullptr;
    float* planes_[4] = {};  // SH-count planes of the block: the encoder's output
    float** input_ = nullptr;
    int channels_ = 0;
};

}  // namespace vrprocessor

#pragma once
// The input-control observers of the binaural renderers: per-channel gains and mutes go to the
// renderer's ChannelGains, positions (degrees in, radians kept) to its SourceDirections, and the
// channel mode sets the channel's distance-model flag (1 for mode 0, an object; 0 otherwise).
// A renderer derives from this, points it at its state once Init has built it, and registers
// itself with the two controls. Until then, and for channels outside the state, every call is
// refused. Runs on the thread that writes the controls, between blocks.
#include <cstdint>

#include "vrprocessor/framework/controls.h"

namespace vrprocessor {

struct ChannelGains;
struct SourceDirections;

class BinauralChannelObserver : public IInputControlObserver, public ISpatialControlObserver {
public:
    // Gains are linear; a channel's effective gain is 0 while it is muted. A mute reads as true
    // only for a stored mute of 1.
    int GetChannelGain(int channel, double* gain) override;
    int SetChannelGain(int channel, double gain) override;
    int GetChannelMute(int channel, bool* mute) override;
    int SetChannelMute(int channel, bool mute) override;

    int SetPosition(int channel, double azimuth, double elevation, double distance) override;
    int GetPosition(int channel, double* azimuth, double* elevation, double* distance) override;
    int SetChannelMode(int channel, int mode) override;

protected:
    // distanceMode: `channels` flags. Null pointers detach (every call is then refused).
    void ObserveChannels(ChannelGains* gains, SourceDirections* sources, uint8_t* distanceMode,
                         int channels);

private:
    ChannelGains* gains_ = nullptr;
    SourceDirections* sources_ = nullptr;
    uint8_t* distanceMode_ = nullptr;
    int channels_ = 0;
};

}  // namespace vrprocessor

// The audio renderer and default output the runtime makes while no audio pipeline is
// registered: configuration and volume behave as the real renderer's, the input refuses every
// packet as "not set up" and is never ready, so the clock runs the video on its own timer.
#pragma once

#include "player/api/audio_seam.h"
#include "player/media/silent_audio_input.h"

namespace ZEL {

class SilentAudioRenderer : public AudioRenderer {
public:
    static constexpr int kSampleRate = 48000;

    explicit SilentAudioRenderer(AudioRendererObserver* observer) : observer_(observer) {}
    int configure(uint8_t channels, int outputMode, int sampleFormat) override;
    int disableOutput() override {
        configured_ = false;
        return 0;
    }
    int readInt16(uint64_t, int16_t*, uint64_t* written) override;
    int readFloat(uint64_t, float*, uint64_t* written) override;
    void publishOutputLatency() override {}
    int setOutputLatency(uint64_t microseconds) override {
        latencyUs_ = microseconds;
        return 0;
    }
    bool setVolume(double volume) override;
    int outputSampleRate() override { return kSampleRate; }
    AudioInput* inputBuffer() override { return &input_; }
    void setHeadOrientation(const VEK::Quaternion*) override {}

private:
    AudioRendererObserver* observer_;
    SilentAudioInput input_;
    bool configured_ = false;
    double volume_ = 1.0;
    uint64_t latencyUs_ = 0;
};

// The default output without a sound pipeline: plays nothing, reports no position.
class SilentAudioBackend : public AudioBackend {
public:
    void attach(AudioRenderer* renderer) override;
    void start() override {}
    void pause() override {}
    void stop() override {}
    void onOutputReady() override {}
    void onSamplesAvailable() override {}
    void onFlush() override {}
    int64_t playbackPosition() override { return 0; }
    void onError(int) override {}
    void onStopped() override {}

private:
    AudioRenderer* renderer_ = nullptr;
};

}  // namespace ZEL

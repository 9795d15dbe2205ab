// What the player object needs of the audio pipeline: the audio renderer (decodes, processes and
// rings the sound on its thread "AudioRenderer"), the output that plays it (the player's own
// default output or none), and the events the renderer sends back to the player.
//
// The audio pipeline implements AudioRenderer and AudioBackend and registers its factories with
// the runtime (runtime.h). Without it, the runtime makes a silent renderer whose input takes no
// packets, so video-only playback runs from the clock's own timer.
// Threads: configure/disableOutput/setVolume/setHeadOrientation on the host's threads; the
// observer events on the audio thread (onStopped and onFlush on the caller of
// AudioInput::setState and flush, or on the audio thread when it is delivering events then).
#pragma once

#include <cstdint>

#include "player/api/vek_player.h"

namespace ZEL {

class AudioInput;

class AudioRendererObserver {
public:
    virtual ~AudioRendererObserver() = default;
    virtual void onOutputReady() = 0;
    virtual void onSamplesAvailable() = 0;
    virtual void onFlush() = 0;
    virtual int64_t playbackPosition() = 0;  // microseconds played
    virtual void onError(int code) = 0;
    virtual void onStopped() = 0;
    // Sound the output took is still to be heard: after onStopped it plays out what it holds.
    // False when it cannot tell (a host's output).
    virtual bool isPlayingOut() { return false; }
};

class AudioRenderer;

// An output the player owns (the default output).
class AudioBackend : public AudioRendererObserver {
public:
    // Keeps the renderer and gives it the output's latency.
    virtual void attach(AudioRenderer* renderer) = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
};

class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // 300 unless channels 2..8, outputMode 0..2, sampleFormat 0..2, and > 2 channels only with
    // outputMode 2; else 0.
    virtual int configure(uint8_t channels, int outputMode, int sampleFormat) = 0;
    virtual int disableOutput() = 0;
    // Read results: 0 delivered, 2 nothing available, 4 not configured or no input.
    virtual int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) = 0;
    virtual int readFloat(uint64_t count, float* buffer, uint64_t* written) = 0;
    virtual void publishOutputLatency() = 0;
    virtual int setOutputLatency(uint64_t microseconds) = 0;
    // False when the volume already had that value.
    virtual bool setVolume(double volume) = 0;
    virtual int outputSampleRate() = 0;
    virtual AudioInput* inputBuffer() = 0;
    virtual void setHeadOrientation(const VEK::Quaternion* orientation) = 0;
};

}  // namespace ZEL

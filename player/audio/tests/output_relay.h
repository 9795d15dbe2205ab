#pragma once
// Forwards the renderer's output events to the default output, as the player object does: for
// tests that run the renderer into a real DSoundBackend without a player around them.

#include <cstdint>

#include "player/api/audio_seam.h"
#include "player/audio/sound_output.h"

namespace audiotest {

class OutputRelay : public ZEL::AudioRendererObserver {
public:
    ZEL::DSoundBackend* backend = nullptr;
    void onOutputReady() override { backend->onOutputReady(); }
    void onSamplesAvailable() override { backend->onSamplesAvailable(); }
    void onFlush() override { backend->onFlush(); }
    int64_t playbackPosition() override { return backend->playbackPosition(); }
    void onError(int code) override { backend->onError(code); }
    void onStopped() override { backend->onStopped(); }
};

}  // namespace audiotest

// An audio input that takes no audio: it accepts set-up and refuses every packet as "not set up",
// is never ready and reports no position, so the playback clock runs the video on its own timer.
// Stateless, so any thread may call it.
#pragma once

#include "player/media/audio_input.h"

namespace ZEL {

class SilentAudioInput : public AudioInput {
public:
    int initAac(uint8_t, const uint8_t*, uint64_t) override { return 0; }
    int initPcm(uint8_t, int, int) override { return 0; }
    int initSpatial(uint8_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t) override {
        return 0;
    }
    int close() override { return 0; }
    bool addMetadataChange(uint8_t, const AudioMetadataMap*) override { return false; }
    int pushPacket(uint8_t, TrellanMediaPacket*) override { return kAudioPushNotReady; }
    void setState(int) override {}
    int state() override { return kAudioStopped; }
    int flush() override { return 4; }
    void addObserver(std::shared_ptr<AudioInputBufferObserver>) override {}
    void removeObserver(const AudioInputBufferObserver*) override {}
    bool isReady() override { return false; }
    bool hasMetadata() override { return false; }
    int64_t outputPosition() override { return 0; }
};

}  // namespace ZEL

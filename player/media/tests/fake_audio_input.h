// A scripted audio input for tests of the player's side of the audio pipeline: fixed answers,
// and hooks that run inside the observer calls.
// The answers are atomics: the test thread sets them (setState comes from whichever thread the
// provider calls it on, under its state lock) while the reader, audio and host threads read
// them without any lock, as they read the real input's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "player/media/audio_input.h"

namespace ZEL {

class FakeAudioInput : public AudioInput {
public:
    std::atomic<bool> ready{true};
    std::atomic<bool> metadata{true};
    std::atomic<int> inputState{kAudioRunning};
    std::atomic<int64_t> position{0};
    // Runs on the caller's thread inside addObserver and removeObserver.
    std::function<void()> onObserverChange;
    int initAac(uint8_t, const uint8_t*, uint64_t) override { return 0; }
    int initPcm(uint8_t, int, int) override { return 0; }
    int initSpatial(uint8_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t) override {
        return 0;
    }
    int close() override { return 0; }
    bool addMetadataChange(uint8_t, const AudioMetadataMap*) override { return true; }
    int pushPacket(uint8_t, TrellanMediaPacket*) override { return 0; }
    void setState(int s) override { inputState = s; }
    int state() override { return inputState; }
    int flush() override { return 0; }
    void addObserver(std::shared_ptr<AudioInputBufferObserver>) override {
        if (onObserverChange) onObserverChange();
    }
    void removeObserver(const AudioInputBufferObserver*) override {
        if (onObserverChange) onObserverChange();
    }
    bool isReady() override { return ready; }
    bool hasMetadata() override { return metadata; }
    int64_t outputPosition() override { return position; }
};

}  // namespace ZEL

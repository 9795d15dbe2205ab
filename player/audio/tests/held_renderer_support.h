#pragma once
// What the renderer tests that hold its audio thread share: an output that pulls once from that
// thread, so that the copy of what it pulls happens where a test can hold it, and the checks on
// an input retired while its thread was held.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/audio/audio_renderer.h"
#include "player/audio/tests/audio_test_support.h"

namespace audiotest {

// Records as RecordingOutput does; once given a renderer (pullFrom), it pulls from it once, on
// the audio thread, as the player's own output does.
class PullOnceOutput : public RecordingOutput {
public:
    void onSamplesAvailable() override {
        RecordingOutput::onSamplesAvailable();
        ZEL::AudioRendererPrivate* from = pullFrom.load();
        if (!from || pumped_.exchange(true)) return;
        uint64_t got = 0;
        from->readInt16(chunk_.size(), chunk_.data(), &got);
        delivered = got;
        pulled = true;
    }
    std::atomic<ZEL::AudioRendererPrivate*> pullFrom{nullptr};
    std::atomic<bool> pulled{false};
    std::atomic<uint64_t> delivered{0};

private:
    std::atomic<bool> pumped_{false};
    std::vector<int16_t> chunk_ = std::vector<int16_t>(1024);
};

// Releases the audio thread of an input the renderer retired while it was held, and checks what
// follows: the input is freed once its thread ends, the thread reports to no observer, and a pull
// it held (when the output was pulling) delivers nothing.
inline void expectTheRetiredInputEndsUnheard(ZEL::AudioRendererPrivate& renderer,
                                             AudioThreadGate& gate,
                                             const RecordingInputObserver& events,
                                             const PullOnceOutput& output) {
    const int consumed = events.consumed.load();
    gate.release();
    EXPECT_TRUE(waitFor([&] { return renderer.retiredInputsLeft() == 0; }, 20000))
        << "the old input was not freed once its thread ended";
    EXPECT_EQ(events.consumed.load(), consumed) << "the old thread reported after it retired";
    if (output.pullFrom.load() != nullptr) {
        EXPECT_TRUE(output.pulled.load());
        EXPECT_EQ(output.delivered.load(), 0u) << "the old input's held read delivered";
    }
}

}  // namespace audiotest

// What the audio input tells one file provider, and the provider's flags those reports touch:
// a packet consumed (the feed's count of packets in flight comes down, a held feed goes on), the
// output's latency, an underrun, an error for the host, the track given up. Every report wakes
// the reader thread through the event kept here when it has something to do.
//
// Its own object, shared between the provider and the audio input it is registered with: the
// audio thread, which a busy machine can stop in the middle of a report for seconds, keeps it
// alive while a report runs, so the provider's close and destruction never wait for that thread.
// A report that comes after the provider closed it does nothing (one already past its check
// ends in these flags, which nobody reads any more).
//
// Threads: the reports on the audio thread (a flush's on its caller); the provider reads and
// writes the flags on any of its threads. Locks: none; never waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/base/event.h"
#include "player/media/audio_input.h"
#include "player/media/video_provider.h"

namespace ZEL {

class ProviderSoundReports : public AudioInputBufferObserver {
public:
    // The feed held for a full input goes on once the packets in flight fall below this.
    explicit ProviderSoundReports(uint32_t inFlightLow) : inFlightLow_(inFlightLow) {}

    void onOutputLatency(uint64_t microseconds) override;
    void onSamplesConsumed(uint8_t streamIndex) override;
    void onBufferUnderrun(uint8_t streamIndex) override;
    void onError(int code) override;
    void onInputGivenUp(uint8_t streamIndex) override;

    // The provider goes: reports from here on do nothing.
    void close() { closed_ = true; }

    // The reader thread's wake event (the provider creates and closes it).
    Event wake;
    std::atomic<bool> audioFeedHeld{false};
    // Audio packets of the stream that plays handed to the input and not yet reported consumed.
    std::atomic<uint32_t> firstAudioInFlight{0};
    // See TrellanProviderPrivate: soundMissPending_, audioThreadRan_, soundIdle_.
    std::atomic<bool> soundMissPending{false};
    std::atomic<bool> audioThreadRan{false};
    std::atomic<bool> soundIdle{false};
    std::atomic<uint64_t> outputLatencyUs{0};
    std::atomic<bool> audioGivenUp{false};
    // ErrorReasonCode of the last error reported for the file.
    std::atomic<int> errorReason{0};
    // The host's observer, which hears the input's errors (also the provider's own reports).
    std::atomic<VideoProviderObserver*> host{nullptr};

private:
    const uint32_t inFlightLow_;
    std::atomic<bool> closed_{false};
};

}  // namespace ZEL

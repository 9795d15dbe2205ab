#include "player/media/provider_sound_reports.h"

#include "player/media/result_codes.h"

namespace ZEL {

void ProviderSoundReports::onOutputLatency(uint64_t microseconds) {
    if (closed_) return;
    outputLatencyUs = microseconds;
    audioThreadRan = true;
    if (soundMissPending) wake.set();
}

// Takes no lock: the reader thread calls the audio input with the provider's feed lock held.
void ProviderSoundReports::onSamplesConsumed(uint8_t) {
    if (closed_) return;
    audioThreadRan = true;
    if (soundMissPending) wake.set();
    uint32_t inFlight = firstAudioInFlight.load();
    while (inFlight > 0 && !firstAudioInFlight.compare_exchange_weak(inFlight, inFlight - 1)) {
    }
    // The reader thread may be asleep with the video full: the feed it held goes on now.
    if (firstAudioInFlight.load() < inFlightLow_ && audioFeedHeld.exchange(false)) wake.set();
}

void ProviderSoundReports::onBufferUnderrun(uint8_t) {
    if (closed_) return;
    // Only the audio thread runs dry: after the clock left a run, whose sound was dropped, this
    // is how the reader hears that the thread runs again.
    audioThreadRan = true;
    if (soundMissPending) wake.set();
    // Nothing to feed before the sound's start: the input runs dry on purpose until then.
    if (soundIdle) return;
    audioFeedHeld = false;
    wake.set();
}

void ProviderSoundReports::onError(int code) {
    if (closed_) return;
    // The audio input refuses only a spatial sound's set-up with this code; the picture plays on.
    if (code == rc::kNotSupported) errorReason = kReasonSpatialSoundUnusable;
    if (VideoProviderObserver* o = host.load()) o->onError(code);
}

void ProviderSoundReports::onInputGivenUp(uint8_t) {
    if (closed_) return;
    // The reader thread closes the input and goes on without sound.
    audioGivenUp = true;
    wake.set();
}

}  // namespace ZEL

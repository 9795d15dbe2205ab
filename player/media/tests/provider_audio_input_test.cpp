// The provider swapping its audio input while the audio thread reports to it. The reports run
// the provider's and the clock's handlers and the host's, which ask the provider things; an
// input may take its own lock to change its observers. None of that may need a lock the
// swapping thread holds, or the two threads wait for each other until the input gives up.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "player/media/result_codes.h"
#include "player/media/tests/fake_audio_input.h"
#include "player/media/trellan_provider.h"

namespace ZEL {
namespace {

// A host that asks the provider about its tracks when it hears of an error, as the viewer does.
class QueryingHost : public VideoProviderObserver {
public:
    explicit QueryingHost(TrellanProviderPrivate* provider) : provider_(provider) {}
    void onStateChanged(int) override {}
    void onError(int) override { provider_->hasTracks(); }

private:
    TrellanProviderPrivate* provider_;
};

// What the audio thread does while the observers change: one report of each kind.
void reportLikeTheAudioThread(TrellanProviderPrivate* provider) {
    provider->onOutputLatency(30000);
    provider->clock().onOutputLatency(30000);
    provider->onSamplesConsumed(0);
    provider->clock().onSamplesConsumed(0);
    provider->onBufferUnderrun(0);
    provider->onError(202);
}

TEST(ProviderAudioInput, ObserverChangesHoldNoLockTheReportsNeed) {
    TrellanProviderPrivate provider;
    QueryingHost host(&provider);
    provider.setObserver(&host);
    int changes = 0;
    int blocked = 0;
    // Kept here, not in the hook: a blocked report finishes once the call returns and lets its
    // lock go, so the test fails instead of hanging.
    std::vector<std::future<void>> reports;
    auto reportMeanwhile = [&] {
        ++changes;
        reports.push_back(
            std::async(std::launch::async, [&provider] { reportLikeTheAudioThread(&provider); }));
        if (reports.back().wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ++blocked;
        }
    };
    FakeAudioInput first;
    FakeAudioInput second;
    first.onObserverChange = reportMeanwhile;
    second.onObserverChange = reportMeanwhile;
    provider.setAudioInputBuffer(&first);   // two observers added
    provider.setAudioInputBuffer(&second);  // two removed, two added
    provider.setAudioInputBuffer(nullptr);  // two removed
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(blocked, 0);
    for (auto& r : reports) r.wait();
    provider.clearObserver();
}

// A host that keeps the codes it hears.
class RecordingHost : public VideoProviderObserver {
public:
    void onStateChanged(int) override {}
    void onError(int code) override { errors.push_back(code); }
    std::vector<int> errors;
};

// The audio input refuses a spatial sound's set-up with 300; the host hears the code and can
// ask why, while the picture plays on.
TEST(ProviderAudioInput, RefusedSpatialSoundReachesTheHostWithItsReason) {
    TrellanProviderPrivate provider;
    RecordingHost host;
    provider.setObserver(&host);
    EXPECT_EQ(provider.errorReason(), kReasonNone);
    provider.onError(300);
    EXPECT_EQ(host.errors, std::vector<int>{300});
    EXPECT_EQ(provider.errorReason(), kReasonSpatialSoundUnusable);
    provider.clearObserver();
}

}  // namespace
}  // namespace ZEL

// The observer list under load (and with it ZEL::PinnedEntries, which also holds the player's
// own outputs): reporter threads take shares and call the observers while
// writer threads add fresh observers and remove them, each entry reused many times over. Every
// observer is stamped with the moment its removal returned, on one counter the reporters read
// before they take, so that the test can tell a report that started after a removal from one
// that raced it:
//   - no report takes, nor calls after its re-check, an observer whose removal had returned
//     before the report began (or before its re-check);
//   - no observer is called once destroyed, and each is destroyed exactly once, only after its
//     removal, whether the last share went with the remover or with a reporter;
//   - at the end the list is empty and every observer made was destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "player/audio/observer_list.h"

namespace {

constexpr uint64_t kNotRemoved = UINT64_MAX;
constexpr uint32_t kAliveMark = 0x0b5e7e55;

struct Counts {
    std::atomic<uint64_t> clock{0};  // orders removals against the starts of reports
    std::atomic<int> made{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> calls{0};
    std::atomic<int> takenAfterRemoval{0};
    std::atomic<int> calledAfterRemoval{0};
    std::atomic<int> calledDead{0};
    std::atomic<int> destroyedListed{0};
};

class StampedObserver : public ZEL::AudioInputBufferObserver {
public:
    explicit StampedObserver(Counts* counts) : counts_(counts) { counts_->made.fetch_add(1); }
    ~StampedObserver() override {
        if (removedAt.load() == kNotRemoved) counts_->destroyedListed.fetch_add(1);
        alive_.store(0);
        counts_->destroyed.fetch_add(1);
    }
    void onOutputLatency(uint64_t) override {}
    void onSamplesConsumed(uint8_t) override { called(); }
    void onBufferUnderrun(uint8_t) override {}
    void onError(int) override {}

    std::atomic<uint64_t> removedAt{kNotRemoved};

private:
    void called() {
        if (alive_.load() != kAliveMark) counts_->calledDead.fetch_add(1);
        counts_->calls.fetch_add(1);
    }
    Counts* counts_;
    std::atomic<uint32_t> alive_{kAliveMark};
};

void report(ZEL::ObserverList* list, Counts* counts, const std::atomic<bool>* stop) {
    ZEL::ObserverList::Taken taken[4];
    while (!stop->load()) {
        const uint64_t began = counts->clock.fetch_add(1);
        const int n = list->take(taken, 4);
        for (int i = 0; i < n; ++i) {
            auto* o = static_cast<StampedObserver*>(taken[i].observer.get());
            if (o->removedAt.load() < began) counts->takenAfterRemoval.fetch_add(1);
            const uint64_t checked = counts->clock.fetch_add(1);
            if (!ZEL::ObserverList::stillListed(taken[i])) continue;
            if (o->removedAt.load() < checked) counts->calledAfterRemoval.fetch_add(1);
            o->onSamplesConsumed(0);
        }
        // The shares go here, perhaps the last of a removed observer.
        for (int i = 0; i < n; ++i) taken[i] = ZEL::ObserverList::Taken{};
    }
}

// Removes the observer and stamps when its removal returned. The list's share comes back, or a
// reporter that pins its entry lets go of it; the last share goes with the writer or with a
// reporter, whichever lets go last.
void removeAndStamp(ZEL::ObserverList* list, Counts* counts, std::shared_ptr<StampedObserver> o) {
    std::shared_ptr<ZEL::AudioInputBufferObserver> share = list->remove(o.get());
    o->removedAt.store(counts->clock.fetch_add(1));
    share.reset();
    o.reset();
}

// Adds `rounds` observers one after the other, each removed after a few others came and went.
void churn(ZEL::ObserverList* list, Counts* counts, int rounds) {
    std::vector<std::shared_ptr<StampedObserver>> listed;
    for (int r = 0; r < rounds; ++r) {
        auto o = std::make_shared<StampedObserver>(counts);
        list->add(o);
        listed.push_back(std::move(o));
        if (listed.size() < 3 && r + 1 < rounds) continue;
        std::shared_ptr<StampedObserver> gone = std::move(listed.front());
        listed.erase(listed.begin());
        removeAndStamp(list, counts, std::move(gone));
    }
    for (auto& o : listed) removeAndStamp(list, counts, std::move(o));
}

TEST(ObserverListStress, ReportsNeverReachARemovedOrDestroyedObserverAndEveryObserverGoesOnce) {
    constexpr int kReporters = 4;
    constexpr int kWriters = 2;
    constexpr int kRounds = 20000;
    Counts counts;
    {
        ZEL::ObserverList list;
        std::atomic<bool> stop{false};
        std::vector<std::thread> reporters;
        for (int i = 0; i < kReporters; ++i) reporters.emplace_back(report, &list, &counts, &stop);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) writers.emplace_back(churn, &list, &counts, kRounds);
        for (auto& t : writers) t.join();
        stop.store(true);
        for (auto& t : reporters) t.join();
        EXPECT_TRUE(list.empty());
    }
    EXPECT_EQ(counts.made.load(), kWriters * kRounds);
    EXPECT_EQ(counts.destroyed.load(), counts.made.load()) << "observers lost or kept";
    EXPECT_EQ(counts.destroyedListed.load(), 0) << "destroyed before its removal";
    EXPECT_EQ(counts.calledDead.load(), 0) << "called after its destruction";
    EXPECT_EQ(counts.takenAfterRemoval.load(), 0) << "taken after its removal had returned";
    EXPECT_EQ(counts.calledAfterRemoval.load(), 0) << "called after its removal had returned";
    EXPECT_GT(counts.calls.load(), 0) << "no report reached an observer";
}

}  // namespace

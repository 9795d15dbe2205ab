#pragma once
// ZEL::ObserverList: the audio input's observers, reported to without a lock. The audio
// thread, which a busy machine can stop in the middle of a report, must not hold up the
// provider's flush or its removal of its observers at every close; add and remove wait only
// for each other. A report pins each observer's entry while it takes a share of it
// (ZEL::PinnedEntries), and the last to let go of a removed observer's entry drops the list's
// share (perhaps the last, destroying the observer there).
// Threads: add and remove on the provider's threads; take and stillListed on any.
#include <atomic>
#include <memory>
#include <mutex>

#include "player/base/pinned_entries.h"
#include "player/media/audio_input.h"

namespace ZEL {

class ObserverList {
    using Entries = PinnedEntries<std::shared_ptr<AudioInputBufferObserver>>;

public:
    struct Taken {
        std::shared_ptr<AudioInputBufferObserver> observer;
        Entries::Pin listing;  // the entry and its listing the share was taken in (let go)
    };

    void add(std::shared_ptr<AudioInputBufferObserver> observer);
    // The list's share of the observer, for the caller to let go with no lock held; null
    // when it was not listed, or when a report still pins its entry (that report lets go).
    std::shared_ptr<AudioInputBufferObserver> remove(const AudioInputBufferObserver* observer);
    bool empty() const { return listed_.load() == 0; }
    // Shares of up to `max` observers listed now, in `out`; how many. Never waits.
    // `whileTaken` (may be null) runs with each share just taken and its entry still pinned.
    int take(Taken* out, int max, void (*whileTaken)() = nullptr);
    // The observer is still listed, not removed since it was taken. Never waits.
    static bool stillListed(const Taken& taken) { return Entries::stillListed(taken.listing); }

private:
    std::mutex writeLock_;  // add and remove only
    Entries entries_;
    std::atomic<int> listed_{0};
};

}  // namespace ZEL

#pragma once
// ZEL::ObserverList: the audio input's observers, reported to without a lock. The audio
// thread, which a busy machine can stop in the middle of a report, must not hold up the
// provider's flush or its removal of its observers at every close; add and remove wait only
// for each other. Each observer has an entry of its own, reused once nothing holds it: a report
// pins the entries while it takes its shares, and the last to let go of an entry whose observer
// was removed drops the entry's share (perhaps the last, destroying the observer there).
// Entries are freed with the list; there are as many as observers listed at once, and one more
// for each report that pins a removed observer's entry (a report pins one entry at a time).
// Threads: add and remove on the provider's threads; take and stillListed on any.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/media/audio_input.h"

namespace ZEL {

class ObserverList {
public:
    struct Taken {
        std::shared_ptr<AudioInputBufferObserver> observer;
        const void* entry = nullptr;
        uint32_t ticket = 0;  // the entry's listing this share was taken in
    };
    ObserverList() = default;
    ~ObserverList();  // no thread may be inside take any more
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    void add(std::shared_ptr<AudioInputBufferObserver> observer);
    // The list's share of the observer, for the caller to let go with no lock held; null
    // when it was not listed, or when a report still pins its entry (that report lets go).
    std::shared_ptr<AudioInputBufferObserver> remove(const AudioInputBufferObserver* observer);
    bool empty() const { return listed_.load() == 0; }
    // Shares of up to `max` observers listed now, in `out`; how many. Never waits.
    // `whileTaken` (may be null) runs with each share just taken and its entry still pinned.
    int take(Taken* out, int max, void (*whileTaken)() = nullptr);
    // The observer is still listed, not removed since it was taken. Never waits.
    static bool stillListed(const Taken& taken);

private:
    struct Entry;
    // The entry's share, when `word` (just left by its caller) says that nothing pins it
    // any more and its observer was removed, and the caller claimed it; else null.
    static std::shared_ptr<AudioInputBufferObserver> letGo(Entry* entry, uint64_t word);

    std::mutex writeLock_;  // add and remove only
    std::atomic<Entry*> first_{nullptr};
    Entry* last_ = nullptr;  // writeLock_
    std::atomic<int> listed_{0};
};

}  // namespace ZEL

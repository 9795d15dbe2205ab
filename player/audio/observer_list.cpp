#include "player/audio/observer_list.h"

namespace ZEL {

// An entry's word: whether its observer is listed (reports may start), whether the entry holds a
// share of it, whether a thread claimed the entry to let go of that share, how many threads pin
// the entry, and the entry's ticket, which grows with every listing in it.
struct ObserverList::Entry {
    static constexpr uint64_t kListed = 1;
    static constexpr uint64_t kHeld = 2;
    static constexpr uint64_t kClaimed = 4;
    static constexpr uint64_t kPin = 8;
    static constexpr int kTicketShift = 32;
    static constexpr uint64_t kFlags = kListed | kHeld | kClaimed;
    static constexpr uint64_t kPins = ((uint64_t(1) << kTicketShift) - 1) & ~kFlags;
    static uint32_t ticketOf(uint64_t word) { return static_cast<uint32_t>(word >> kTicketShift); }

    std::atomic<uint64_t> word{0};
    // Written only while no thread can read it: by add while the entry is neither listed nor
    // held, by the claimer of a removed entry that nothing pins.
    std::shared_ptr<AudioInputBufferObserver> observer;
    std::atomic<Entry*> next{nullptr};
};

ObserverList::~ObserverList() {
    // The renderer's threads have ended: nothing pins an entry.
    Entry* e = first_.load();
    while (e) {
        Entry* next = e->next.load();
        delete e;
        e = next;
    }
}

void ObserverList::add(std::shared_ptr<AudioInputBufferObserver> observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(writeLock_);
    Entry* entry = first_.load();
    while (entry && (entry->word.load() & Entry::kFlags) != 0) entry = entry->next.load();
    const bool fresh = entry == nullptr;
    // A new entry for every report that still pins one (each pins one at a time): a few at most.
    if (fresh) entry = new Entry;
    // No report reads it: it reads an entry's share only if the entry was listed when it pinned
    // it, and the listing below comes after this.
    entry->observer = std::move(observer);
    uint64_t word = entry->word.load();
    uint64_t listed;
    do {
        listed = (uint64_t(Entry::ticketOf(word) + 1) << Entry::kTicketShift) |
                 (word & Entry::kPins) | Entry::kListed | Entry::kHeld;
    } while (!entry->word.compare_exchange_weak(word, listed));
    if (fresh) {
        // Linked last, whole: a report that finds it finds its word and share set.
        if (last_) {
            last_->next.store(entry);
        } else {
            first_.store(entry);
        }
        last_ = entry;
    }
    listed_.fetch_add(1);
}

std::shared_ptr<AudioInputBufferObserver> ObserverList::remove(
    const AudioInputBufferObserver* observer) {
    std::lock_guard<std::mutex> lock(writeLock_);
    for (Entry* e = first_.load(); e; e = e->next.load()) {
        // A listed entry's observer changes only under this lock.
        if (!(e->word.load() & Entry::kListed) || e->observer.get() != observer) continue;
        // No report starts on it from here (stillListed).
        const uint64_t word = e->word.fetch_and(~Entry::kListed) & ~Entry::kListed;
        listed_.fetch_sub(1);
        return letGo(e, word);
    }
    return nullptr;
}

std::shared_ptr<AudioInputBufferObserver> ObserverList::letGo(Entry* entry, uint64_t word) {
    // Removed, held, unclaimed and pinned by nobody: whoever claims it first lets go of the
    // share. A report that pins it meanwhile makes the claim fail, and lets go itself.
    if ((word & ~(uint64_t(0xffffffff) << Entry::kTicketShift)) != Entry::kHeld) return nullptr;
    if (!entry->word.compare_exchange_strong(word, word | Entry::kClaimed)) return nullptr;
    std::shared_ptr<AudioInputBufferObserver> share = std::move(entry->observer);
    entry->word.fetch_and(~(Entry::kHeld | Entry::kClaimed));
    return share;
}

int ObserverList::take(Taken* out, int max, void (*whileTaken)()) {
    int n = 0;
    for (Entry* e = first_.load(); e && n < max; e = e->next.load()) {
        // Pinned, the entry's share stays while this copies it.
        const uint64_t word = e->word.fetch_add(Entry::kPin);
        if (word & Entry::kListed) {
            out[n].observer = e->observer;
            out[n].entry = e;
            out[n].ticket = Entry::ticketOf(word);
            ++n;
            if (whileTaken) whileTaken();
        }
        // The last share of a removed observer may go here, destroying it on this thread.
        letGo(e, e->word.fetch_sub(Entry::kPin) - Entry::kPin);
    }
    return n;
}

bool ObserverList::stillListed(const Taken& taken) {
    const uint64_t word = static_cast<const Entry*>(taken.entry)->word.load();
    return (word & Entry::kListed) && Entry::ticketOf(word) == taken.ticket;
}

}  // namespace ZEL

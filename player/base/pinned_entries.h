#pragma once
// ZEL::PinnedEntries<Payload>: payloads that any thread uses without a lock while their owner
// may withdraw them at any moment. A thread that uses one may be stopped by a busy machine for
// seconds in the middle of its use: the owner neither waits for it nor frees what it uses. Each
// payload sits in an entry of its own; a user pins the entry while it reads the payload, the
// owner unlists it, and whichever of them lets go last takes the payload back out (to free it,
// or to drop a share of it). Entries are reused once nothing holds them and freed with the
// list: there are as many as payloads listed at once, and one more for each pin that outlives
// its payload's withdrawal (a thread pins one entry at a time).
//
// An entry's word holds whether its payload is listed (pins see it), whether the entry holds a
// payload, whether a thread claimed the entry to take the payload out, how many threads pin it,
// and a ticket that grows with every listing in it (so that a pin can tell its listing from a
// later one in the same entry).
//
// Threads: list and unlist serialised by the caller (its own lock), which may also read a
// listed entry's payload; first, next, pin, payload, unpin, stillListed and reclaim on any.
// Payload: default-constructible and movable; a default payload is "none".
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace ZEL {

template <typename Payload>
class PinnedEntries {
public:
    class Entry {
        friend class PinnedEntries;
        std::atomic<uint64_t> word{0};
        // Written only while no thread can read it: by list while the entry is neither listed
        // nor held, by the claimer of an unlisted entry that nothing pins. Read by a thread that
        // pinned the entry listed, and under the owner's lock while it is listed.
        Payload payload{};
        std::atomic<Entry*> next{nullptr};
    };
    // A pin of an entry: `listed` when its payload was listed as it was pinned, in listing
    // `ticket`.
    struct Pin {
        Entry* entry = nullptr;
        bool listed = false;
        uint32_t ticket = 0;
    };

    PinnedEntries() = default;
    // Nothing may be pinned any more: payloads still held go with their entries.
    ~PinnedEntries() {
        Entry* e = first_.load();
        while (e) {
            Entry* next = e->next.load();
            delete e;
            e = next;
        }
    }
    PinnedEntries(const PinnedEntries&) = delete;
    PinnedEntries& operator=(const PinnedEntries&) = delete;

    Entry* first() const { return first_.load(); }
    static Entry* next(const Entry* e) { return e->next.load(); }

    // Lists `payload` (moved from only when it was listed) in a free entry, a new one when none
    // is free; null when no entry could be made. Owner's lock.
    Entry* list(Payload&& payload) {
        Entry* e = first_.load();
        while (e && (e->word.load() & kFlags) != 0) e = e->next.load();
        const bool fresh = e == nullptr;
        if (fresh) e = new (std::nothrow) Entry;
        if (!e) return nullptr;
        // No pin reads it: a pin reads the payload only of an entry listed as it pinned it, and
        // the listing below comes after this.
        e->payload = std::move(payload);
        uint64_t word = e->word.load();
        uint64_t listed;
        do {
            listed =
                (uint64_t(ticketOf(word) + 1) << kTicketShift) | (word & kPins) | kListed | kHeld;
        } while (!e->word.compare_exchange_weak(word, listed));
        if (fresh) {
            // Linked last, whole: a thread that finds it finds its word and payload set.
            if (last_) {
                last_->next.store(e);
            } else {
                first_.store(e);
            }
            last_ = e;
        }
        return e;
    }
    static bool isListed(const Entry* e) { return (e->word.load() & kListed) != 0; }
    // A listed entry's payload, under the owner's lock.
    static const Payload& listedPayload(const Entry* e) { return e->payload; }
    // No pin sees the entry listed from here. Its payload when nothing pins it; else the last
    // pin to let go takes it (or reclaim does). Owner's lock.
    static Payload unlist(Entry* e) {
        const uint64_t word = e->word.fetch_and(~kListed) & ~kListed;
        return claim(e, word);
    }

    // Pins the entry: while pinned, the payload of an entry pinned listed stays.
    static Pin pin(Entry* e) {
        const uint64_t word = e->word.fetch_add(kPin);
        return Pin{e, (word & kListed) != 0, ticketOf(word)};
    }
    // The pinned entry's payload; only while the pin is held and was `listed`.
    static const Payload& payload(const Pin& p) { return p.entry->payload; }
    // Lets go of the pin. The payload, when the entry was unlisted, this let go last and
    // `takeBack` (a thread that may not free it here leaves it to reclaim); else none.
    static Payload unpin(const Pin& p, bool takeBack = true) {
        const uint64_t word = p.entry->word.fetch_sub(kPin) - kPin;
        return takeBack ? claim(p.entry, word) : Payload{};
    }
    // The entry is still listed in the listing it was pinned in.
    static bool stillListed(const Pin& p) {
        const uint64_t word = p.entry->word.load();
        return (word & kListed) && ticketOf(word) == p.ticket;
    }
    // The payload of an unlisted entry that nothing pins any more and no one took it from;
    // else none.
    static Payload reclaim(Entry* e) { return claim(e, e->word.load()); }

private:
    static constexpr uint64_t kListed = 1;
    static constexpr uint64_t kHeld = 2;
    static constexpr uint64_t kClaimed = 4;
    static constexpr uint64_t kPin = 8;
    static constexpr int kTicketShift = 32;
    static constexpr uint64_t kFlags = kListed | kHeld | kClaimed;
    static constexpr uint64_t kPins = ((uint64_t(1) << kTicketShift) - 1) & ~kFlags;
    static uint32_t ticketOf(uint64_t word) { return static_cast<uint32_t>(word >> kTicketShift); }

    // Unlisted, held, unclaimed and pinned by nobody (as `word`, just read or left by the
    // caller, says): whoever claims it first takes the payload out. A pin that comes meanwhile
    // makes the claim fail, and claims it itself as it lets go.
    static Payload claim(Entry* e, uint64_t word) {
        if ((word & ~(~uint64_t(0) << kTicketShift)) != kHeld) return Payload{};
        if (!e->word.compare_exchange_strong(word, word | kClaimed)) return Payload{};
        Payload taken = std::move(e->payload);
        e->payload = Payload{};
        e->word.fetch_and(~(kHeld | kClaimed));
        return taken;
    }

    std::atomic<Entry*> first_{nullptr};
    Entry* last_ = nullptr;  // owner's lock
};

}  // namespace ZEL

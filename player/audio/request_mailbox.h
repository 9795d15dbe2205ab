#pragma once
// ZEL::RequestMailbox: requests for whoever holds a lock, posted without waiting for it. The
// posting thread tries the lock; when another thread holds it (the audio thread, which a busy
// machine can stop for seconds while it holds it), the request stays here and that thread
// carries it out before it lets the lock go. Requests come out in the order they were posted.
//
// Up to kSlots requests of codes 1..7 fit in one atomic word, oldest in the low bits, so a post
// is one compare-and-swap and never waits. Should more pile up, the oldest request that was
// posted again since is dropped: every request sets a state, and its later copy sets it anew.
//
// Threads: any. Locks: none (the owner's lock decides who carries the requests out).
#include <atomic>
#include <cstdint>

namespace ZEL {

class RequestMailbox {
public:
    static constexpr int kBits = 3;
    static constexpr int kSlots = 64 / kBits;
    static constexpr uint32_t kMaxCode = (1u << kBits) - 1;

    // code: 1..kMaxCode.
    void post(uint32_t code) {
        uint64_t old = word_.load();
        for (;;) {
            const uint64_t next = appended(old, code & kMaxCode);
            if (word_.compare_exchange_weak(old, next)) return;
        }
    }
    // Every request pending, oldest first; see forEach.
    uint64_t takeAll() { return word_.exchange(0); }
    // The oldest request pending, taken out; 0 when none is. A holder that carries requests out
    // one at a time holds no more than one of them while it does.
    uint32_t takeOldest() {
        uint64_t old = word_.load();
        while (old != 0 && !word_.compare_exchange_weak(old, old >> kBits)) {
        }
        return static_cast<uint32_t>(old & kMaxCode);
    }
    // Takes every pending request of `code` out, the others keeping their order (for a request
    // that a later one makes void, or that another holder is to carry out); true when there was
    // one.
    bool withdraw(uint32_t code) {
        uint64_t old = word_.load();
        for (;;) {
            uint64_t kept = 0;
            int n = 0;
            forEach(old, [&](uint32_t r) {
                if (r != (code & kMaxCode)) kept |= uint64_t(r) << (kBits * n++);
            });
            if (kept == old) return false;
            if (word_.compare_exchange_weak(old, kept)) return true;
        }
    }
    bool empty() const { return word_.load() == 0; }

    template <typename F>
    static void forEach(uint64_t requests, F f) {
        for (; requests != 0; requests >>= kBits) f(static_cast<uint32_t>(requests & kMaxCode));
    }

    // The word with `code` appended (public for tests).
    static uint64_t appended(uint64_t word, uint32_t code) {
        int n = 0;
        while (n < kSlots && ((word >> (kBits * n)) & kMaxCode) != 0) ++n;
        if (n == kSlots) {
            word = withoutOldestRepeated(word, code);
            --n;
        }
        return word | (uint64_t(code) << (kBits * n));
    }

private:
    static uint32_t at(uint64_t word, int i) {
        return static_cast<uint32_t>((word >> (kBits * i)) & kMaxCode);
    }
    // A full word less its oldest request that comes again later (or is `code`): one always
    // does, as there are more slots than codes.
    static uint64_t withoutOldestRepeated(uint64_t word, uint32_t code) {
        for (int i = 0; i < kSlots; ++i) {
            bool repeated = at(word, i) == code;
            for (int j = i + 1; !repeated && j < kSlots; ++j) repeated = at(word, j) == at(word, i);
            if (!repeated) continue;
            const uint64_t below = i == 0 ? 0 : word & ((uint64_t(1) << (kBits * i)) - 1);
            const uint64_t above = (word >> (kBits * (i + 1))) << (kBits * i);
            return below | above;
        }
        return word >> kBits;  // not reached
    }

    std::atomic<uint64_t> word_{0};
};

}  // namespace ZEL

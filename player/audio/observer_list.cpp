#include "player/audio/observer_list.h"

namespace ZEL {

void ObserverList::add(std::shared_ptr<AudioInputBufferObserver> observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(writeLock_);
    if (entries_.list(std::move(observer))) listed_.fetch_add(1);
}

std::shared_ptr<AudioInputBufferObserver> ObserverList::remove(
    const AudioInputBufferObserver* observer) {
    std::lock_guard<std::mutex> lock(writeLock_);
    for (Entries::Entry* e = entries_.first(); e; e = Entries::next(e)) {
        // A listed entry's observer changes only under this lock.
        if (!Entries::isListed(e) || Entries::listedPayload(e).get() != observer) continue;
        listed_.fetch_sub(1);
        // No report starts on it from here (stillListed).
        return Entries::unlist(e);
    }
    return nullptr;
}

int ObserverList::take(Taken* out, int max, void (*whileTaken)()) {
    int n = 0;
    for (Entries::Entry* e = entries_.first(); e && n < max; e = Entries::next(e)) {
        // Pinned, the entry's share stays while this copies it.
        const Entries::Pin pin = Entries::pin(e);
        if (pin.listed) {
            out[n].observer = Entries::payload(pin);
            out[n].listing = pin;
            ++n;
            if (whileTaken) whileTaken();
        }
        // The last share of a removed observer may go here, destroying it on this thread.
        Entries::unpin(pin);
    }
    return n;
}

}  // namespace ZEL

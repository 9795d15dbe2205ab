/*
 * Gathers a transfer's state under one mutex until the other thread takes it. The worker asks
 * claimRoom() how much it may read, adds that with addBody(), and calls claimNotification() to
 * learn whether to wake the taker. take() empties the body, re-arms the notification and reports a
 * stall once.
 */
#include "common/aws/cpp/transfer_inbox.h"

#include <algorithm>
#include <utility>

void TransferInbox::setSizeLimit(qint64 bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    sizeLimit_ = bytes;
}

qint64 TransferInbox::sizeLimit() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizeLimit_;
}

void TransferInbox::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    timer_.start();
}

// Needs mutex_ held. An announced total counts too: with a limit of 100, a total of 150 fails
// before any body arrives.
bool TransferInbox::withinLimitLocked() const {
    return sizeLimit_ < 0 || (pending_.received <= sizeLimit_ && pending_.total <= sizeLimit_);
}

bool TransferInbox::addBody(const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes.isEmpty() || pending_.ended) return !tooLarge_;
    // 0 stands for "not yet set".
    if (pending_.firstDataMs == 0 && timer_.isValid()) pending_.firstDataMs = timer_.elapsed();
    pending_.received += bytes.size();
    if (!withinLimitLocked()) {
        tooLarge_ = true;
        return false;
    }
    pending_.body += bytes;
    return true;
}

qint64 TransferInbox::claimRoom() {
    std::lock_guard<std::mutex> lock(mutex_);
    const qint64 room = std::max<qint64>(0, kMaxPendingBodyBytes - pending_.body.size());
    if (room == 0) stalled_ = true;
    return room;
}

bool TransferInbox::setProgress(qint64 received, qint64 total) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.ended) return !tooLarge_;
    pending_.received = std::max(pending_.received, received);
    if (total >= 0) pending_.total = total;
    if (!withinLimitLocked()) tooLarge_ = true;
    return !tooLarge_;
}

void TransferInbox::end(Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first end wins; later ones change nothing.
    if (pending_.ended) return;
    outcome.tooLarge = tooLarge_;
    pending_.ended = true;
    pending_.totalMs = timer_.isValid() ? timer_.elapsed() : 0;
    pending_.outcome = std::move(outcome);
}

bool TransferInbox::claimNotification() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (notificationPending_) return false;
    notificationPending_ = true;
    return true;
}

TransferInbox::Update TransferInbox::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    notificationPending_ = false;
    // Cleared under the same lock as the copy, so content added afterwards claims a new
    // notification.
    Update update = pending_;
    update.wantsResume = std::exchange(stalled_, false);
    // Only the body is per take; received, total and the outcome stay and are repeated in later
    // updates.
    pending_.body.clear();
    return update;
}

#include "player/audio/sound_output.h"

#include <cstring>

#include "platform/sdl_audio/looping_sound_buffer.h"
#include "player/audio/audio_pass_hook.h"
#include "player/base/clock.h"

namespace ZEL {

DSoundBackend::Held::Held(DSoundBackend* owner) : Lock(owner->lock_), owner_(owner) {
    owner_->applyRequestsLocked();
}

DSoundBackend::Held::Held(DSoundBackend* owner, std::try_to_lock_t)
    : Lock(owner->lock_, std::try_to_lock), owner_(owner) {
    if (owns_lock()) owner_->applyRequestsLocked();
}

DSoundBackend::Held::~Held() {
    if (owns_lock()) owner_->release(*this);
}

void DSoundBackend::post(Request request) {
    // The position a reset publishes, published now: the clock reads the last published one
    // while the pump holds the lock, and the position of before a seek's flush, taken for the new
    // run's, would set the clock that far ahead of the pictures.
    if (request == kRequestFlush || request == kRequestReset) {
        publishedPositionUs_ = 0;
    }
    requests_.post(request);
    // Free: carried out here and now. Taken: its holder carries it out before it lets go.
    Held lock(this, std::try_to_lock);
}

void DSoundBackend::release(Lock& lock) {
    for (;;) {
        applyRequestsLocked();
        lock.unlock();
        // A request posted while the lock was still held found it taken: carry it out now,
        // unless another thread has the lock again (then that one does).
        if (requests_.empty() || !lock.try_lock()) return;
    }
}

void DSoundBackend::applyRequestsLocked() {
    RequestMailbox::forEach(requests_.takeAll(), [this](uint32_t request) {
        switch (request) {
            case kRequestStart:
                started_ = true;
                inputStopped_ = false;
                break;
            case kRequestPause:
                if (buffer_) buffer_->stop();
                playing_ = false;
                started_ = false;
                break;
            case kRequestReset:
                resetLocked();
                break;
            case kRequestFlush: {
                const bool started = started_;
                resetLocked();
                started_ = started;
                break;
            }
            case kRequestInputStopped:
                inputStoppedLocked();
                break;
            default:
                break;
        }
    });
}

DSoundBackend::DSoundBackend() {
    std::string error;
    auto buffer = openBuffer(kDefaultSampleRate, kChannels, &error);
    Lock lock(lock_);
    adoptLocked(std::move(buffer), kDefaultSampleRate, kChannels, std::move(error));
}

DSoundBackend::~DSoundBackend() {
    Lock lock(lock_);
    resetLocked();
    buffer_.reset();
}

std::unique_ptr<vekplatform::LoopingSoundBuffer> DSoundBackend::openBuffer(int rate, int channels,
                                                                           std::string* error) {
    const int bytes = (rate / kBufferDivisor) * channels * 2;
    if (bytes <= 0) return nullptr;
    auto buffer = vekplatform::LoopingSoundBuffer::create(rate, channels,
                                                          static_cast<uint32_t>(bytes), error);
    // A pump that comes later than the buffer lasts then costs silence, not a replay of the
    // buffer's turn-old contents followed by its data written behind the cursor.
    if (buffer) buffer->setHoldAtDataEnd(true);
    return buffer;
}

std::unique_ptr<vekplatform::LoopingSoundBuffer> DSoundBackend::adoptLocked(
    std::unique_ptr<vekplatform::LoopingSoundBuffer> buffer, int rate, int channels,
    std::string error) {
    if (buffer_) buffer_->stop();
    std::swap(buffer_, buffer);
    sampleRate_ = rate;
    channels_ = channels;
    bufferBytes_ = (rate / kBufferDivisor) * channels * 2;
    deviceError_ = std::move(error);
    resetLocked();
    return buffer;
}

void DSoundBackend::resetLocked() {
    writeOffset_ = lastPlayCursor_ = 0;
    bytesWritten_ = bytesPlayed_ = 0;
    firstStart_ = true;
    playing_ = started_ = false;
    inputStopped_ = false;
    ++generation_;
    if (buffer_) {
        buffer_->stop();
        buffer_->setPlayCursor(0);
        buffer_->clear();
    }
    lastConsumed_ = buffer_ ? buffer_->bytesConsumed() : 0;
    publishPositionLocked();
}

void DSoundBackend::reset() {
    post(kRequestReset);
}

void DSoundBackend::attach(AudioRenderer* renderer) {
    renderer_ = renderer;
    if (renderer) renderer->setOutputLatency(kOutputLatencyUs);
}

void DSoundBackend::onOutputReady() {
    // On the thread that sets the new input up (the reader thread of a file being opened), which
    // carries it out itself: left to the lock's holder, it waited for whatever held that thread.
    // The buffer is emptied for the new input (what the input before it pulled is dropped) and,
    // for another rate, a device opened for it; started or not as before.
    const int asked = renderer_ ? renderer_->outputSampleRate() : 0;
    // A rate too low to fill a buffer's tenth of a second with one frame gives no buffer at all.
    const int rate = asked >= kBufferDivisor ? asked : kDefaultSampleRate;
    std::lock_guard<std::mutex> setUp(setUpLock_);
    std::unique_ptr<vekplatform::LoopingSoundBuffer> closing;  // closed last, no lock held
    {
        Held lock(this);
        const bool started = started_;
        resetLocked();
        started_ = started;
        if (rate == sampleRate_ && kChannels == channels_) return;
        settingUp_ = true;
    }
    // Opening a device takes SDL tens of milliseconds: no lock is held meanwhile, and the pumps
    // pull nothing until it is in place.
    std::string error;
    auto opened = openBuffer(rate, kChannels, &error);
    Held lock(this);
    const bool started = started_;
    closing = adoptLocked(std::move(opened), rate, kChannels, std::move(error));
    started_ = started;
    settingUp_ = false;
    // Held's release carries out what was posted meanwhile; the old device closes after it.
}

void DSoundBackend::onFlush() {
    post(kRequestFlush);
}

void DSoundBackend::advancePlayedLocked() {
    // By the device's running count, not the cursor: a device that played the whole buffer
    // between two looks is back at the same cursor.
    const uint64_t consumed = buffer_->bytesConsumed();
    bytesPlayed_ += consumed - lastConsumed_;
    lastConsumed_ = consumed;
    publishPositionLocked();
}

int64_t DSoundBackend::playbackPosition() {
    // The clock asks under the file provider's state lock, which the host's frames take. Every
    // holder of this lock holds it only for its bookkeeping, but a busy machine can stop that
    // thread there too. Rather than wait, the position is then the one last published (the
    // holder's own look at the device, moments old): the clock glides on its timer between the
    // output's steps anyway.
    Held lock(this, std::try_to_lock);
    if (!lock.owns_lock()) return publishedPositionUs_.load();
    // Read the device's cursor now rather than report where the last pump saw it: the pump runs
    // only when the renderer has work, and the clock that follows this position would step by
    // whole pump periods.
    // After onStopped the buffer plays out what was written: that sound is played too.
    if (buffer_ && (playing_ || buffer_->isPlaying())) advancePlayedLocked();
    // Without a device the clock is the device: its time counts now too, not at the last pump.
    if (!buffer_ && playing_ && simulatedStartSet_) advanceSimulatedLocked();
    return publishPositionLocked();
}

void DSoundBackend::advanceSimulatedLocked() {
    const int64_t elapsedMs = Clock::millisecondsSigned() - simulatedStartMs_;
    bytesPlayed_ = uint64_t(channels_) * uint64_t(sampleRate_) * uint64_t(elapsedMs) * 2 / 1000;
    publishPositionLocked();
}

int64_t DSoundBackend::publishPositionLocked() {
    int64_t us = 0;
    if (channels_ > 0 && sampleRate_ > 0) {
        const uint64_t frames = bytesPlayed_ / uint64_t(channels_ * 2);
        us = static_cast<int64_t>(frames * 1000000 / uint64_t(sampleRate_));
    }
    publishedPositionUs_ = us;
    return us;
}

void DSoundBackend::onStopped() {
    post(kRequestInputStopped);
}

void DSoundBackend::inputStoppedLocked() {
    // The input ran dry after the end of the stream: what is written still plays, then the
    // buffer stops there instead of going round again.
    if (buffer_ && playing_) {
        // By what is queued, not by the write offset: the pump keeps the buffer full, and a
        // full buffer's data ends where its cursor stands, which as an offset reads as nothing
        // left (the end of every clip was cut by the buffer's 100 ms).
        buffer_->stopAtDataEnd();
    } else if (buffer_) {
        buffer_->stop();
    }
    playing_ = false;
    inputStopped_ = true;
}

bool DSoundBackend::isPlayingOut() {
    // Asked by the host's frames at the end of a clip. Found taken (a pump's bookkeeping, most
    // likely), the sound is taken to play still; the end is asked again at the next frame
    // instead of holding that frame behind a holder stopped by a busy machine.
    Held lock(this, std::try_to_lock);
    if (!lock.owns_lock()) return true;
    return buffer_ && buffer_->isPlaying() && buffer_->queuedBytes() > 0;
}

void DSoundBackend::start() {
    post(kRequestStart);
}

void DSoundBackend::pause() {
    post(kRequestPause);
}

void DSoundBackend::stop() {
    reset();
}

void DSoundBackend::onSamplesAvailable() {
    Held lock(this);
    if (!started_ || !renderer_ || inputStopped_ || settingUp_) return;
    if (!buffer_) {
        pumpSimulated(lock);
    } else {
        pumpBuffer(lock);
    }
}

bool DSoundBackend::relock(Lock& lock, uint64_t generation) {
    // Read without the lock first: a retired input's pump leaves here, whoever holds it.
    if (generation_.load() != generation) return false;
    lock.lock();
    applyRequestsLocked();  // what came while the lock was let go
    if (generation_.load() == generation) return true;
    release(lock);
    return false;
}

bool DSoundBackend::pull(Lock& lock, AudioRenderer* renderer, uint64_t generation, uint64_t want,
                         int16_t* staging, uint64_t* got) {
    *got = 0;
    release(lock);
    renderer->readInt16(want, staging, got);
    if (*got == 0) return false;
    audioPassReached(AudioPassPoint::kOutputWriting);
    // Flushed, reset or set up for the next input meanwhile: what was pulled is dropped.
    audioPassReached(AudioPassPoint::kOutputPublishing);
    return relock(lock, generation);
}

bool DSoundBackend::publish(Lock& lock, uint64_t generation, const int16_t* samples,
                            uint64_t count) {
    const auto bytes = static_cast<uint32_t>(2 * count);
    vekplatform::LoopingSoundBuffer::Reservation place;
    if (!buffer_->reserve(bytes, &place)) {
        release(lock);
        return false;
    }
    release(lock);
    // The copy, with no lock held, into memory the reservation keeps for this pump: a flush, a
    // reset or a set-up meanwhile leaves it to this pump alone, and the commit below fails.
    const auto* from = reinterpret_cast<const uint8_t*>(samples);
    const uint32_t half = bytes / 2;
    place.fill(0, from, half);
    audioPassReached(AudioPassPoint::kOutputCopying);
    place.fill(half, from + half, bytes - half);
    if (!relock(lock, generation)) return false;
    if (!buffer_->commit(place)) {
        release(lock);
        return false;
    }
    bytesWritten_ += bytes;
    writeOffset_ = static_cast<int>((uint64_t(writeOffset_) + bytes) % uint64_t(bufferBytes_));
    return true;
}

void DSoundBackend::pumpSimulated(Lock& lock) {
    const uint64_t generation = generation_;
    AudioRenderer* const renderer = renderer_;
    if (!playing_) {
        playing_ = true;
        simulatedStartSet_ = false;
        release(lock);
        renderer->publishOutputLatency();
        if (!relock(lock, generation)) return;
        // Time played before a pause still counts, as it does with a buffer: the clock that
        // follows this position must not jump back on resume.
        const uint64_t bytesPerSecond = uint64_t(channels_) * uint64_t(sampleRate_) * 2;
        simulatedStartMs_ = Clock::millisecondsSigned() -
                            static_cast<int64_t>(bytesPlayed_ * 1000 / bytesPerSecond);
        simulatedStartSet_ = true;
    }
    advanceSimulatedLocked();
    lastPlayCursor_ = static_cast<int>(bytesPlayed_ % uint64_t(bufferBytes_));
    const int freeBytes = writeOffset_ > lastPlayCursor_
                              ? bufferBytes_ - writeOffset_ + lastPlayCursor_
                              : lastPlayCursor_ - writeOffset_;
    uint64_t samples = uint64_t(freeBytes) / 2;
    int16_t staging[kPullSamples];  // this pump's own (see Pumps in the header)
    while (samples > 0) {
        uint64_t got = 0;
        if (!pull(lock, renderer, generation, samples < kPullSamples ? samples : kPullSamples,
                  staging, &got)) {
            return;
        }
        // The pulled audio is not played: it keeps the pipeline moving at the real-time rate.
        bytesWritten_ += 2 * got;
        writeOffset_ = static_cast<int>(bytesWritten_ % uint64_t(bufferBytes_));
        samples = got < samples ? samples - got : 0;
    }
}

void DSoundBackend::pumpBuffer(Lock& lock) {
    const uint64_t generation = generation_;
    AudioRenderer* const renderer = renderer_;
    if (!playing_) {
        // Counted in bytes written since the reset rather than by the write offset: a prefill
        // that fills the whole buffer wraps the offset to 0 and would never start, and after a
        // pause the offset says nothing about what is still unplayed.
        if (bytesWritten_ >= uint64_t(bufferBytes_ / kPrefillDivisor)) {
            buffer_->play();
            playing_ = true;
            return;
        }
    } else {
        advancePlayedLocked();
    }
    // The buffer holds the device at the end of the data, so the free room is all that is not
    // queued, and what is written next plays next however late this pump is. The room is taken
    // once: the device frees more meanwhile, and a pump that chased it would never end on a
    // device that plays as fast as it is fed.
    int left = bufferBytes_ - static_cast<int>(buffer_->queuedBytes());
    const uint64_t channels = uint64_t(channels_);
    int16_t staging[kPullSamples];  // this pump's own (see Pumps in the header)
    bool pulled = false;
    while (left > 0) {
        // No more than fits, in whole frames (or the channels would swap): each pull is
        // appended whole.
        uint64_t room = uint64_t(left) / 2;
        room -= room % channels;
        if (room == 0) break;
        uint64_t got = 0;
        if (!pull(lock, renderer, generation, room < kPullSamples ? room : kPullSamples, staging,
                  &got) ||
            !publish(lock, generation, staging, got)) {
            break;
        }
        left -= static_cast<int>(2 * got);
        pulled = true;
        // A stop or pause came during the pull: what was pulled plays out with what is written,
        // as if the request had come after it, and nothing more is pulled.
        if (inputStopped_ || !started_) break;
    }
    if (!pulled) return;
    // The loop ended with the lock let go when the renderer had no more to give.
    if (!lock.owns_lock() && !relock(lock, generation)) return;
    if (firstStart_ && playing_) {
        // The position counts from the first pull after playback began; the clock restarts.
        // Told by the pump that pulled: a retired input's thread reports to nobody.
        firstStart_ = false;
        bytesPlayed_ = 0;
        publishPositionLocked();
        release(lock);
        renderer->publishOutputLatency();
    }
}

bool DSoundBackend::hasBuffer() {
    Held lock(this);
    return buffer_ != nullptr;
}
int DSoundBackend::bufferBytes() {
    Held lock(this);
    return bufferBytes_;
}
uint64_t DSoundBackend::deviceBytesTaken() {
    Held lock(this);
    return buffer_ ? buffer_->bytesConsumed() + buffer_->silenceInserted() : 0;
}
uint64_t DSoundBackend::deviceSilenceBytes() {
    Held lock(this);
    return buffer_ ? buffer_->silenceInserted() : 0;
}
uint64_t DSoundBackend::bytesWritten() {
    Held lock(this);
    return bytesWritten_;
}
int DSoundBackend::writeOffset() {
    Held lock(this);
    return writeOffset_;
}
bool DSoundBackend::isPlaying() {
    Held lock(this);
    return playing_;
}
std::string DSoundBackend::deviceError() {
    Held lock(this);
    return deviceError_;
}

}  // namespace ZEL

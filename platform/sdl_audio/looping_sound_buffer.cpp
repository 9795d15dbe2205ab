#include "platform/sdl_audio/looping_sound_buffer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vekplatform {
namespace {

// SDL's audio subsystem is reference counted but its init and quit are not thread-safe.
std::mutex gSdlLock;

// 240 frames (5 ms at 48000 Hz) per callback: the cursor moves in steps small against the
// buffer's 100 ms and against the 16.7 ms picture period that the clock follows. A whole number
// of milliseconds, because drivers that pace themselves by sleeping (SDL's disk driver sleeps
// the period cut to whole ms) would otherwise run fast: 256 frames every 5 ms is 6.7 % too quick.
constexpr uint16_t kCallbackFrames = 240;

// SDL keeps per-thread data (its error text among it) for every thread that calls into it, and
// frees it at the end of its own threads only: a host thread that sets the output up, such as
// the player's reader thread on a change of sample rate, would leave it behind when it ends.
// Released whenever we leave SDL; SDL makes it again when it next needs it.
struct SdlThreadDataRelease {
    ~SdlThreadDataRelease() { SDL_TLSCleanup(); }
};

constexpr const char* kUnclockedDriver = "dummy";

uint64_t monotonicUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

std::unique_ptr<LoopingSoundBuffer> LoopingSoundBuffer::create(int sampleRate, int channels,
                                                               uint32_t bufferBytes,
                                                               std::string* error) {
    const SdlThreadDataRelease release;  // after fail() has read SDL's error text
    auto fail = [error](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return nullptr;
    };
    if (sampleRate <= 0 || channels <= 0 || channels > 8 || bufferBytes == 0) {
        if (error) *error = "bad format";
        return nullptr;
    }
    std::unique_ptr<LoopingSoundBuffer> b(new LoopingSoundBuffer());
    b->ring_ = std::make_shared<std::vector<uint8_t>>(bufferBytes, 0);
    b->bufferBytes_ = bufferBytes;
    b->frameBytes_ = static_cast<uint32_t>(channels) * 2;
    b->bytesPerSecond_ = static_cast<uint32_t>(sampleRate) * b->frameBytes_;

    std::lock_guard<std::mutex> sdl(gSdlLock);
    // SDL would otherwise take SIGINT and SIGTERM from the host process and turn them into a
    // quit event that no one here reads: the host could no longer be stopped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("SDL audio");
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = sampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = kCallbackFrames;
    want.callback = &LoopingSoundBuffer::callback;
    want.userdata = b.get();
    // No changes allowed: SDL converts to whatever the device takes.
    b->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (b->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail("SDL audio device");
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    b->driver_ = driver ? driver : "";
    b->clockDriven_ = b->driver_ == kUnclockedDriver;
    return b;
}

LoopingSoundBuffer::~LoopingSoundBuffer() {
    const SdlThreadDataRelease release;
    std::lock_guard<std::mutex> sdl(gSdlLock);
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void LoopingSoundBuffer::callback(void* self, uint8_t* stream, int length) {
    static_cast<LoopingSoundBuffer*>(self)->fill(stream, length > 0 ? uint32_t(length) : 0);
}

void LoopingSoundBuffer::fill(uint8_t* stream, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ || clockDriven_) {
        std::memset(stream, 0, length);
        if (playing_) advanceByClockLocked();
        return;
    }
    consumeLocked(stream, length);
}

uint32_t LoopingSoundBuffer::bytesToEndMarkLocked() const {
    return (endMark_ + bufferBytes_ - cursor_) % bufferBytes_;
}

uint64_t LoopingSoundBuffer::takeUpToStopLocked(uint64_t length) {
    uint64_t left;
    if (hasEndMark_) {
        left = bytesToEndMarkLocked();
    } else if (holdAtDataEnd_ && stopAtDataEnd_) {
        left = queued_;
    } else {
        return length;
    }
    if (length < left) return length;
    hasEndMark_ = false;
    stopAtDataEnd_ = false;
    playing_ = false;
    return left;
}

void LoopingSoundBuffer::consumeLocked(uint8_t* out, uint32_t length) {
    const uint32_t played = static_cast<uint32_t>(takeUpToStopLocked(length));
    // Past a stop mark: silence from there on.
    if (out) std::memset(out + played, 0, length - played);
    length = played;
    if (holdAtDataEnd_ && length > queued_) {
        // The writer is late: silence now, and the cursor waits where its data will go on.
        if (out) std::memset(out + queued_, 0, length - queued_);
        silenceInserted_ += length - queued_;
        length = queued_;
    }
    if (holdAtDataEnd_) queued_ -= length;
    while (length > 0) {
        const uint32_t chunk = std::min(length, bufferBytes_ - cursor_);
        if (out) {
            std::memcpy(out, ring_->data() + cursor_, chunk);
            out += chunk;
        }
        cursor_ = (cursor_ + chunk) % bufferBytes_;
        consumed_ += chunk;
        length -= chunk;
    }
}

void LoopingSoundBuffer::advanceByClockLocked() {
    const uint64_t nowUs = monotonicUs();
    uint64_t target = clockStartBytes_ + (nowUs - clockStartUs_) * bytesPerSecond_ / 1000000;
    target -= target % frameBytes_;
    if (target <= consumed_) return;
    // The cursor only says where the device is; nothing is copied out.
    uint64_t step = takeUpToStopLocked(target - consumed_);
    if (holdAtDataEnd_ && step > queued_) {
        // The time without data was silence: the clock goes on from the held cursor.
        silenceInserted_ += step - queued_;
        step = queued_;
        clockStartUs_ = nowUs;
        clockStartBytes_ = consumed_ + step;
    }
    if (holdAtDataEnd_) queued_ -= static_cast<uint32_t>(step);
    cursor_ = static_cast<uint32_t>((cursor_ + step) % bufferBytes_);
    consumed_ += step;
}

bool LoopingSoundBuffer::play() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasEndMark_ = false;
        stopAtDataEnd_ = false;
        if (playing_) return true;
        playing_ = true;
        clockStartUs_ = monotonicUs();
        clockStartBytes_ = consumed_;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void LoopingSoundBuffer::stopAt(uint32_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_) return;
    if (clockDriven_) advanceByClockLocked();
    stopAtDataEnd_ = false;
    endMark_ = offset % bufferBytes_;
    hasEndMark_ = true;
}

void LoopingSoundBuffer::stopAtDataEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ || !holdAtDataEnd_) return;
    if (clockDriven_) advanceByClockLocked();
    hasEndMark_ = false;
    stopAtDataEnd_ = true;
}

void LoopingSoundBuffer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasEndMark_ = false;
        stopAtDataEnd_ = false;
        if (!playing_) return;
        if (clockDriven_) advanceByClockLocked();
        playing_ = false;
    }
    SDL_PauseAudioDevice(device_, 1);
}

bool LoopingSoundBuffer::isPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

uint32_t LoopingSoundBuffer::playCursor() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_ && clockDriven_) advanceByClockLocked();
    return cursor_;
}

void LoopingSoundBuffer::setPlayCursor(uint32_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    hasEndMark_ = false;
    stopAtDataEnd_ = false;
    cursor_ = offset % bufferBytes_;
    queued_ = 0;
    abandonReservationLocked(false);
}

bool LoopingSoundBuffer::write(uint32_t offset, const void* data, uint32_t bytes) {
    if (offset >= bufferBytes_ || bytes > bufferBytes_) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    writeLocked(offset, static_cast<const uint8_t*>(data), bytes);
    return true;
}

void LoopingSoundBuffer::writeLocked(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    const uint32_t first = std::min(bytes, bufferBytes_ - offset);
    std::memcpy(ring_->data() + offset, data, first);
    std::memcpy(ring_->data(), data + first, bytes - first);
}

void LoopingSoundBuffer::abandonReservationLocked(bool keepData) {
    if (openTicket_ == 0) return;
    openTicket_ = 0;
    auto fresh = std::make_shared<std::vector<uint8_t>>(bufferBytes_, 0);
    if (keepData) {
        const uint32_t first = std::min(queued_, bufferBytes_ - cursor_);
        std::memcpy(fresh->data() + cursor_, ring_->data() + cursor_, first);
        std::memcpy(fresh->data(), ring_->data(), queued_ - first);
    }
    ring_ = std::move(fresh);
}

bool LoopingSoundBuffer::Reservation::fill(uint32_t at, const void* data, uint32_t count) {
    if (!memory_ || at > bytes_ || count > bytes_ - at) return false;
    const uint32_t size = static_cast<uint32_t>(memory_->size());
    const uint32_t offset = (offset_ + at) % size;
    const uint32_t first = std::min(count, size - offset);
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::memcpy(memory_->data() + offset, bytes, first);
    std::memcpy(memory_->data(), bytes + first, count - first);
    return true;
}

bool LoopingSoundBuffer::reserve(uint32_t bytes, Reservation* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!holdAtDataEnd_ || bytes == 0) return false;
    if (playing_ && clockDriven_) advanceByClockLocked();
    abandonReservationLocked(true);
    if (bytes > bufferBytes_ - queued_) return false;
    out->memory_ = ring_;
    out->offset_ = (cursor_ + queued_) % bufferBytes_;
    out->bytes_ = bytes;
    out->ticket_ = openTicket_ = ++lastTicket_;
    return true;
}

bool LoopingSoundBuffer::commit(const Reservation& reservation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reservation.ticket_ == 0 || reservation.ticket_ != openTicket_) return false;
    openTicket_ = 0;
    // A held clock-driven cursor counts the wait as silence before the new data starts.
    if (playing_ && clockDriven_) advanceByClockLocked();
    queued_ += reservation.bytes_;
    return true;
}

void LoopingSoundBuffer::setHoldAtDataEnd(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAtDataEnd_ = hold;
    queued_ = 0;
    abandonReservationLocked(false);
}

bool LoopingSoundBuffer::append(const void* data, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A held clock-driven cursor counts the wait as silence before the new data starts.
    if (playing_ && clockDriven_) advanceByClockLocked();
    // Written where an open reservation lies: its writer must not copy over it.
    abandonReservationLocked(true);
    if (bytes > bufferBytes_ - queued_) return false;
    writeLocked((cursor_ + queued_) % bufferBytes_, static_cast<const uint8_t*>(data), bytes);
    queued_ += bytes;
    return true;
}

uint32_t LoopingSoundBuffer::queuedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_ && clockDriven_) advanceByClockLocked();
    return queued_;
}

uint64_t LoopingSoundBuffer::silenceInserted() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_ && clockDriven_) advanceByClockLocked();
    return silenceInserted_;
}

void LoopingSoundBuffer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openTicket_ != 0) {
        abandonReservationLocked(false);  // fresh memory, all silence
        return;
    }
    std::fill(ring_->begin(), ring_->end(), 0);
}

uint64_t LoopingSoundBuffer::bytesConsumed() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_ && clockDriven_) advanceByClockLocked();
    return consumed_;
}

}  // namespace vekplatform

#pragma once
// A looping output buffer with a play cursor, drained by an SDL2 audio callback: our stand-in
// for a DirectSound secondary buffer. The owner writes 16-bit interleaved PCM behind the play
// cursor; once play() is called the device reads the buffer round and round from the cursor,
// whatever it holds, until stop().
//
// Clock: the play cursor advances by what SDL's callback has taken from the buffer, so the
// position follows the device's own clock. SDL's "dummy" driver plays nothing and paces its
// callbacks with whole-millisecond sleeps (a few percent off real time); with it the cursor
// follows the monotonic clock instead, as a device would that plays at the nominal rate.
//
// Threads: every method may be called from any thread; one mutex guards the buffer and the
// cursor, and the SDL callback takes it too. play() and stop() pause or unpause the SDL device,
// which waits for a running callback, so they are never called with the mutex held.
// Units: offsets and sizes in bytes of the buffer; frames of channels x 2 bytes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vekplatform {

class LoopingSoundBuffer {
public:
    // Opens the default SDL audio device for 16-bit signed little-endian PCM at `sampleRate`
    // and `channels` (SDL converts when the device wants another format) with a buffer of
    // `bufferBytes`. Null with `error` set when SDL cannot initialise its audio subsystem
    // (an unknown SDL_AUDIODRIVER, no sound device) or the device cannot be opened.
    static std::unique_ptr<LoopingSoundBuffer> create(int sampleRate, int channels,
                                                      uint32_t bufferBytes, std::string* error);
    ~LoopingSoundBuffer();

    uint32_t size() const { return bufferBytes_; }
    // The SDL driver in use ("dummy", "disk", "pulseaudio", ...).
    const std::string& driver() const { return driver_; }

    // Starts reading from the cursor, looping. True also when already playing.
    bool play();
    // Stops where the cursor is; the next play() goes on from there.
    void stop();
    // Plays on until the cursor reaches `offset` (the end of the data written), then stops
    // there and plays silence. play(), stop() and setPlayCursor() cancel the mark.
    void stopAt(uint32_t offset);
    bool isPlaying() const;
    // The play cursor: the next byte the device will take, 0 .. size() - 1.
    uint32_t playCursor();
    void setPlayCursor(uint32_t offset);
    // Copies `bytes` into the buffer from `offset`, wrapping at the end. False when offset or
    // bytes exceed the buffer (nothing written).
    bool write(uint32_t offset, const void* data, uint32_t bytes);
    // Sets every byte to silence.
    void clear();
    // Bytes the device has taken since creation (monotonic; not reset by setPlayCursor).
    uint64_t bytesConsumed();

    LoopingSoundBuffer(const LoopingSoundBuffer&) = delete;
    LoopingSoundBuffer& operator=(const LoopingSoundBuffer&) = delete;

private:
    LoopingSoundBuffer() = default;
    static void callback(void* self, uint8_t* stream, int length);
    void fill(uint8_t* stream, uint32_t length);
    // Moves the cursor on by the monotonic clock (dummy driver); mutex held.
    void advanceByClockLocked();
    void consumeLocked(uint8_t* out, uint32_t length);
    // Bytes from the cursor to the end mark (the whole buffer when the mark is the cursor).
    uint32_t bytesToEndMarkLocked() const;

    mutable std::mutex mutex_;
    std::vector<uint8_t> ring_;
    uint32_t bufferBytes_ = 0;
    uint32_t cursor_ = 0;
    uint64_t consumed_ = 0;
    bool playing_ = false;
    bool clockDriven_ = false;
    bool hasEndMark_ = false;
    uint32_t endMark_ = 0;
    uint32_t bytesPerSecond_ = 0;
    uint32_t frameBytes_ = 4;
    uint64_t clockStartUs_ = 0;     // clock-driven: when the current play segment began
    uint64_t clockStartBytes_ = 0;  // clock-driven: bytes consumed before that segment
    uint32_t device_ = 0;
    std::string driver_;
};

}  // namespace vekplatform

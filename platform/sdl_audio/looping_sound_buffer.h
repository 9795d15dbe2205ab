#pragma once
// A looping output buffer with a play cursor, drained by an SDL2 audio callback: our stand-in
// for a DirectSound secondary buffer. The owner writes 16-bit interleaved PCM behind the play
// cursor; once play() is called the device reads the buffer round and round from the cursor,
// whatever it holds, until stop().
//
// Holding at the data end (setHoldAtDataEnd): the owner appends instead of writing at offsets,
// and the device never plays past what was appended. When the data runs out it plays silence
// and the cursor waits there, so data that comes late follows on from where the sound stopped,
// in order, instead of landing behind a cursor that went round and replayed a turn-old buffer;
// the cursor, and the clock that follows it, counts only what was played.
//
// Clock: the play cursor advances by what SDL's callback has taken from the buffer, so the
// position follows the device's own clock. SDL's "dummy" driver plays nothing and paces its
// callbacks with whole-millisecond sleeps (a few percent off real time); with it the cursor
// follows the monotonic clock instead, as a device would that plays at the nominal rate.
//
// Reserving (hold mode): a writer that may be stopped in the middle of its copy (a thread a busy
// machine holds for seconds) reserves the room after the data, copies into it with no lock held
// and commits it. The device never plays a reserved part before its commit. A reservation still
// open when the buffer is emptied (setPlayCursor, clear, setHoldAtDataEnd) or another is made
// is abandoned: the buffer goes on in memory of its own (a copy of the data not yet played), so
// the late writer's copy lands in memory nobody plays, and its commit adds nothing.
//
// Threads: every method may be called from any thread; one mutex guards the buffer and the
// cursor, and the SDL callback takes it too. play() and stop() pause or unpause the SDL device,
// which waits for a running callback, so they are never called with the mutex held. A
// reservation's copy takes no lock.
// Units: offsets and sizes in bytes of the buffer; frames of channels x 2 bytes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vekplatform {

class LoopingSoundBuffer {
public:
    // A part of the buffer reserved after the data for one writer (see Reserving above). It
    // keeps the memory it lies in alive, so the copy may outlast the buffer's use of it.
    class Reservation {
    public:
        uint32_t bytes() const { return bytes_; }
        // Copies `count` bytes from `data` to `at` bytes into the part; no lock. False (nothing
        // copied) when they reach past the part.
        bool fill(uint32_t at, const void* data, uint32_t count);

    private:
        friend class LoopingSoundBuffer;
        std::shared_ptr<std::vector<uint8_t>> memory_;
        uint32_t offset_ = 0;
        uint32_t bytes_ = 0;
        uint64_t ticket_ = 0;
    };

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
    // Holding at the data end: plays what is appended and not yet played, then stops there.
    // The data end is not an offset here: a full buffer ends where its cursor stands, and
    // stopAt() would take that for nothing left to play. play(), stop() and setPlayCursor()
    // cancel it; append() after it adds to what plays before the stop.
    void stopAtDataEnd();
    bool isPlaying() const;
    // The play cursor: the next byte the device will take, 0 .. size() - 1.
    uint32_t playCursor();
    void setPlayCursor(uint32_t offset);
    // Copies `bytes` into the buffer from `offset`, wrapping at the end. False when offset or
    // bytes exceed the buffer (nothing written).
    bool write(uint32_t offset, const void* data, uint32_t bytes);
    // Sets every byte to silence.
    void clear();
    // Bytes the device has taken from the buffer since creation (monotonic; not reset by
    // setPlayCursor; silence played for want of data is not taken from the buffer).
    uint64_t bytesConsumed();

    // Off by default. The owner then writes with append() only; setPlayCursor drops what is
    // appended and not yet played.
    void setHoldAtDataEnd(bool hold);
    // Copies `bytes` in after the data not yet played. False (nothing written) when they do not
    // fit in the rest of the buffer.
    bool append(const void* data, uint32_t bytes);
    // Reserves `bytes` after the data not yet played (and after nothing else: a reservation
    // still open is abandoned). False (nothing reserved) when they do not fit in the rest of the
    // buffer, or the buffer does not hold at its data end.
    bool reserve(uint32_t bytes, Reservation* out);
    // Adds the reserved part, filled, to what plays. False (nothing added) when the reservation
    // was abandoned since.
    bool commit(const Reservation& reservation);
    // Bytes appended and not yet played.
    uint32_t queuedBytes();
    // Bytes of silence the device played while playing because the appended data had run out.
    uint64_t silenceInserted();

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
    // Of `length` bytes the device takes next, how many play before a mark stops it (all of
    // them when no mark falls within); clears the mark and playing_ when one does.
    uint64_t takeUpToStopLocked(uint64_t length);
    void writeLocked(uint32_t offset, const uint8_t* data, uint32_t bytes);
    // Abandons the open reservation, if any: the buffer moves on to memory of its own, holding
    // the data not yet played when `keepData`, else silence.
    void abandonReservationLocked(bool keepData);

    mutable std::mutex mutex_;
    // Replaced, never reused, when a reservation is abandoned: its writer may still copy into it.
    std::shared_ptr<std::vector<uint8_t>> ring_;
    uint64_t openTicket_ = 0;  // the open reservation's; 0: none
    uint64_t lastTicket_ = 0;
    uint32_t bufferBytes_ = 0;
    uint32_t cursor_ = 0;
    uint64_t consumed_ = 0;
    bool playing_ = false;
    bool clockDriven_ = false;
    bool hasEndMark_ = false;
    uint32_t endMark_ = 0;
    bool holdAtDataEnd_ = false;
    bool stopAtDataEnd_ = false;  // hold mode: stop once the queued bytes have played
    uint32_t queued_ = 0;         // hold mode: appended bytes ahead of the cursor
    uint64_t silenceInserted_ = 0;
    uint32_t bytesPerSecond_ = 0;
    uint32_t frameBytes_ = 4;
    uint64_t clockStartUs_ = 0;     // clock-driven: when the current play segment began
    uint64_t clockStartBytes_ = 0;  // clock-driven: bytes consumed before that segment
    uint32_t device_ = 0;
    std::string driver_;
};

}  // namespace vekplatform

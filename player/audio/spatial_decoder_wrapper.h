#pragma once
// ZEL::VekAudioDecoder: the player's adapter around the spatial decoder of vekaudiodecoder. When
// an audio track comes with spatial-audio metadata, the reader's thread pushes each AAC access
// unit with its metadata samples into the input queue; the "AudioRenderer" thread decodes one
// queued unit at a time into binaural 16-bit PCM; the output reads that PCM from a small queue
// of decoded blocks. The wrapper owns the spatial decoder ("spac") and the AAC decoder it hands
// to it, and keeps the listener's orientation and the volume.
//
// Runs: every unit belongs to a run of sound, counted by the flushes. The first unit of a run is
// decoded by decoders that have heard nothing, set up with the configuration of init (the
// exported decoder has no reset), so that nothing heard before a seek rings on into the sound
// after it; a unit taken before a flush and rendered after it is dropped, as its run no longer
// plays. Those decoders are made and set up by the thread that flushes, before the run begins,
// unless the ones in use have decoded nothing yet; the audio thread takes them up at the run's
// first unit and hands the ones it let go back, to be destroyed by the next flush or the
// destructor. So the audio thread neither makes, sets up nor destroys a decoder, and takes none
// of the process-wide locks that do (the FFT planner's, the decoder factories' registry).
// Threads: init and pushPacket on the reader's thread; decodeNext on the audio thread; flush on
// the thread that flushes the renderer (the reader's at a seek or rejoin) and retire on the one
// that retires the input, one call at a time; the reads on the output's thread;
// setHeadOrientation and setVolume on the host's threads.
// Locks: queueLock_ guards the four rings, the read offset, the run, the block under a read and
// the decoders handed between the threads; it is held only to move blocks, units and decoders and
// to count them: the copies of decoded sound into a block (audio thread) and out of one, scaled
// (the output's thread), and the set-up and destruction of decoders run with no lock held, so that
// a flush (the reader thread's at a seek or rejoin, the host's at a close) never waits for them. A
// flush during such a copy makes its result count for nothing: each copy checks the run under the
// lock before it publishes. decoderLock_ guards volume and orientation and the call that hands the
// orientation to the decoder; it is never taken with queueLock_ held. The decoder's decode runs
// with no lock held.
// Units: samples are single int16 values over all channels.

#include <cstdint>
#include <mutex>
#include <vector>

#include "audiodecoder/include/vekaudiodecoder/vek_audio_decoder.h"
#include "player/audio/block_ring.h"
#include "player/base/memory_allocator.h"

namespace VEK {
struct Quaternion;
}

namespace ZEL {

class TrellanMediaPacket;

// Result codes of the wrapper.
// decodeNext: the unit's run ended while it was decoded (a flush came); nothing was queued.
constexpr int kSpatialRunEnded = 1;
constexpr int kSpatialOutOfMemory = 100;
constexpr int kSpatialDecodeFailed = 101;
constexpr int kSpatialNoDecoder = 200;
constexpr int kSpatialNothingQueued = 202;
constexpr int kSpatialQueueFull = 203;
constexpr int kSpatialConfigRefused = 300;

// One queued access unit with up to kMaxMetadata block-metadata samples. Its buffers belong to
// it and are reused with it.
struct SpatialPacket {
    static constexpr int kMaxMetadata = 4;
    vekaudiodecoder::SpatialDecodeInput input{};
    vekaudiodecoder::CodecConfigBlob metadata[kMaxMetadata]{};
    uint8_t* data = nullptr;
    uint64_t dataCapacity = 0;
    uint8_t* metadataBuffers[kMaxMetadata]{};
    uint64_t metadataCapacity[kMaxMetadata]{};
    uint32_t sampleId = 0;
    uint64_t run = 0;    // the wrapper's run when it was pushed
    bool lost = false;   // the file could not give the unit: silence in its place
    uint64_t bytes = 0;  // bytes queued with it: the unit and its metadata samples
};

// One decoded access unit: `count` samples not yet read, starting at the wrapper's read offset.
struct SampleBlock {
    int16_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t count = 0;
};

// Makers of the decoders a new run of the spatial path starts with: the libraries' factories by
// name unless replaced (tests). A maker answers null when it cannot make its decoder.
struct SpatialDecoderMakers {
    vekaudiodecoder::VekAudioDecoder* (*spatial)(void* context) = nullptr;  // null: "spac"
    vekaudiodecoder::AudioDecoder* (*coded)(void* context) = nullptr;       // null: "aac"
    void* context = nullptr;
};

class VekAudioDecoder {
public:
    static constexpr int kPacketSlots = 1024;
    static constexpr int kBlockSlots = 16;
    // Bytes of queued units at most (a unit is always taken into an empty queue): the reader's
    // lead of a few seconds of AAC with its metadata is a fraction of it, while units of damaged
    // files can no longer hold memory by the count alone.
    static constexpr uint64_t kMaxQueuedBytes = 4u << 20;
    // A unit's storage is kept for reuse up to this size (an AAC frame of eight channels);
    // larger storage is given back when the unit has been decoded.
    static constexpr uint64_t kKeptUnitBytes = 6144;
    // A failed unit before any good one becomes this many samples of silence: one AAC frame of
    // 1024 samples per channel, on two output channels.
    static constexpr uint64_t kDefaultSilenceSamples = 2048;

    // `spatial` and `coded`, when given, are used (and owned) in place of the decoders made by
    // name at init; `makers` make those of the runs after the first.
    explicit VekAudioDecoder(vekaudiodecoder::VekAudioDecoder* spatial = nullptr,
                             vekaudiodecoder::AudioDecoder* coded = nullptr,
                             SpatialDecoderMakers makers = SpatialDecoderMakers());
    virtual ~VekAudioDecoder();
    VekAudioDecoder(const VekAudioDecoder&) = delete;
    VekAudioDecoder& operator=(const VekAudioDecoder&) = delete;

    // Sets the spatial decoder up for binaural 16-bit output. 0; 100 when a decoder cannot be
    // made; 300 when the spatial decoder refuses the configuration. `channels` and `sampleRate`
    // receive the transport's channel count and rate.
    int init(const uint8_t* decoderConfig, uint64_t decoderConfigSize, const uint8_t* spatialConfig,
             uint64_t spatialConfigSize, uint16_t* channels, uint32_t* sampleRate,
             uint16_t outputChannels, int sampleFormat);
    // Copies the packet and up to four of its metadata samples (taken from its metadata queue;
    // any further ones stay there). A lost packet (TrellanMediaPacket::isLost) decodes to a block
    // of silence as long as the last good one; so does a unit larger than any AAC frame can be
    // (kAacMaxUnitBytes, player/aac/aac_unit_limits.h), whose bytes are not copied. 0; 100 when
    // memory runs out; 203 with 1024 units or kMaxQueuedBytes queued.
    int pushPacket(TrellanMediaPacket* packet);
    // Decodes the oldest unit into a decoded block. 0; 202 with nothing queued (nothing
    // changes); 200 without a spatial decoder (none could be made for the unit's run, or the one
    // made refused the configuration) and 101 when the decoder refused the unit: either way the
    // unit becomes a block of silence as long as the last good one, keeping the timeline; 100
    // when memory runs out; 1 when a flush came while the unit was decoded or copied into its
    // block (its sound is dropped). The copy runs with no lock held. `sampleCount` receives the
    // samples queued (0 when none). Audio thread.
    int decodeNext(int* sampleCount);
    bool hasPackets();
    uint64_t decodedBlockCount();
    // Up to `count` samples of the front block (one call never spans two blocks), scaled by the
    // volume: 0.0 gives exact zeros while the blocks are still consumed. False (got 0) without
    // a decoded block.
    bool readInt16(int16_t* destination, uint64_t count, uint64_t* got);
    // As readInt16, as floats: with sample format 0 in -1..1, else in the 16-bit range.
    bool readFloat(float* destination, uint64_t count, uint64_t* got);
    // Decoded samples not yet read (those of a read under way included: not yet delivered).
    uint64_t availableSamples();
    // Drops every queued unit and decoded block and begins a new run; returns the number of
    // units dropped. `droppedSamples` receives the decoded samples dropped, counted with the drop
    // itself: a read under way delivers nothing after this, and a unit under its copy into a
    // block is dropped by decodeNext (1). When the decoders in use have decoded a unit and none
    // made for an earlier run wait unused, decoders for the new run are made and set up here
    // first (milliseconds: FFT plans; the run begins once they are ready); a failure leaves the
    // run without a decoder (200, its units silent). Decoders the audio thread let go of are
    // destroyed here. Never waits for the audio thread or a read.
    uint32_t flush(uint64_t* droppedSamples = nullptr);
    // As flush, for an input that never plays again (the renderer retires it): ends the run and
    // drops everything, and makes no decoders for a run that never plays.
    uint32_t retire(uint64_t* droppedSamples = nullptr);
    // For tests: decoders made for the current run wait for its first unit.
    bool hasDecodersWaiting();
    // Takes effect at the next decodeNext.
    void setHeadOrientation(const VEK::Quaternion* orientation);
    // False when unchanged (a NaN always counts as a change).
    bool setVolume(double volume);

private:
    // The decoders a run decodes with: the spatial decoder and the AAC decoder it uses.
    struct Decoders {
        vekaudiodecoder::VekAudioDecoder* spatial = nullptr;
        vekaudiodecoder::AudioDecoder* coded = nullptr;
        Decoders* next = nullptr;  // to list the ones let go
    };

    // Sets `d` up with the configuration kept from init; false when refused.
    bool initDecoders(Decoders* d, uint16_t* channels, uint32_t* sampleRate) const;
    // New decoders set up as at init (the makers', else the factories' by name); null when they
    // cannot be made or set up. Not on the audio thread: it plans FFTs.
    Decoders* makeDecoders() const;
    // Destroys a list of decoders (null allowed). Not on the audio thread: it destroys FFT plans.
    void freeDecoders(Decoders* list) const;
    // flush and retire: `plays` when the run begun may play.
    uint32_t beginRun(uint64_t* droppedSamples, bool plays);
    // Drops the queued units and decoded blocks and begins the next run (queue lock held).
    uint32_t beginRunLocked(uint64_t* droppedSamples);
    SpatialPacket* takeFreePacket(uint64_t dataSize);
    // Copies the next metadata sample of `packet` into slot i; false when memory runs out.
    bool copyMetadata(SpatialPacket* target, int slot, TrellanMediaPacket* sample);
    void recyclePacket(SpatialPacket* packet);
    void freePacket(SpatialPacket* packet);
    // Audio thread: a block off the free ring holding `count` samples (a copy of `samples`, or
    // silence when null), filled with no lock held; null when memory runs out.
    SampleBlock* fillBlock(const int16_t* samples, uint64_t count);
    // Queues a filled block unless a flush ended `run` meanwhile (false: the block goes back).
    bool publishBlock(SampleBlock* block, uint64_t run);
    // Gives a block of this thread's own back to the free ring.
    void recycleBlock(SampleBlock* block);
    void freeBlock(SampleBlock* block);
    // Output's thread: takes up to `count` samples of the front block under the queue lock,
    // hands them to copy(source, n) with none held, and delivers them unless a flush came
    // meanwhile. One reader at a time (another finds nothing).
    template <typename Copy>
    bool readFront(uint64_t count, uint64_t* got, Copy copy);
    // Queue lock held.
    uint64_t availableLocked() const;
    double currentVolume();

    MemoryAllocator* allocator_;
    // The decoders the constructor was given, until init takes them.
    vekaudiodecoder::VekAudioDecoder* givenSpatial_;
    vekaudiodecoder::AudioDecoder* givenCoded_;
    SpatialDecoderMakers makers_;
    // The decoders in use (init's, then the audio thread's; null: none, the run is silent).
    Decoders* decoders_ = nullptr;
    // What init was given, for the decoders of later runs.
    std::vector<uint8_t> decoderConfig_;
    std::vector<uint8_t> spatialConfig_;
    uint16_t outputChannels_ = 2;

    std::mutex decoderLock_;
    double volume_ = 1.0;
    double yawDeg_ = 0, pitchDeg_ = 0, rollDeg_ = 0;
    int sampleFormat_ = -1;

    std::mutex queueLock_;
    BlockRing<SpatialPacket, kPacketSlots> freePackets_;
    BlockRing<SpatialPacket, kPacketSlots> filledPackets_;
    uint64_t readOffset_ = 0;
    BlockRing<SampleBlock, kBlockSlots> freeBlocks_;
    BlockRing<SampleBlock, kBlockSlots> filledBlocks_;
    // The block a read copies from, and the samples it took (queue lock): kept off the free
    // ring, and counted as not yet played, until the read is done.
    SampleBlock* reading_ = nullptr;
    uint64_t readingCount_ = 0;
    uint64_t run_ = 0;          // queue lock
    uint64_t queuedBytes_ = 0;  // bytes of the units in filledPackets_ (queue lock)
    // The current run's first unit takes up freshDecoders_ (null: none could be made), made for
    // it by the flush (queue lock).
    bool freshDue_ = false;
    Decoders* freshDecoders_ = nullptr;
    // The decoders in use were given a unit since they were taken up (queue lock).
    bool decodersHeard_ = false;
    // The decoders the audio thread let go of, to be destroyed off its thread (queue lock).
    Decoders* letGo_ = nullptr;
    // Samples of the last unit that decoded: the length of the silence that replaces a failed
    // one (audio thread).
    uint64_t lastGoodCount_ = 0;
};

}  // namespace ZEL

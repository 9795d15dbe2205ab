#pragma once
// ZEL::AudioPostProcessor: between the renderer's sample ring and the output. Takes one block of
// interleaved 16-bit input at a time, has the interleaved processor render it (or copy it, for
// one- and two-channel input without a layout) and keeps the rendered float blocks in a small
// ring from which the output pulls 16-bit or float samples. Holds the listener's settings that
// apply to every block: gain, mute and head orientation.
//
// Threads: init on the thread that records the first metadata point, before the audio thread
// runs; process and setMetadata on the audio thread; reads on the output's thread (the audio
// thread for the default output, the host's own for a host output); startRun, retire,
// discardAll and bufferedSamples on the audio thread or the thread that flushes the renderer or
// retires its input; setGain, setMute, setOrientation from the host's threads.
// Runs: every block belongs to a run of sound, the renderer's count of flushes. startRun begins
// a new one and drops the blocks of the one before; a block rendered from sound read before it
// is dropped when it comes, and the first block of each run is rendered by a processing chain
// that has heard nothing (a channel bed's binaural rendering must not ring on from before a
// seek). That chain is set up by the thread that begins the run, before the run begins, unless
// the chain in use has rendered nothing yet; the audio thread takes it up at the run's first
// block and hands the chain it let go back, to be freed by the next run's beginning or the
// destructor. So the audio thread never sets a chain up nor frees one, and takes none of the
// processor library's process-wide locks (its set-up lock, its FFT planner's). The retirement's
// run (retire) never plays, and nothing is set up for it.
// Locks: settingsLock and blockLock are never held together nor while the processor renders, a
// chain is set up or freed, or a read converts: a read takes its samples off the filled blocks
// under blockLock and converts them with no lock held, so a flush (startRun, bufferedSamples) on
// the reader thread or a host's never waits for the output's thread, which a busy machine can stop
// in a conversion for seconds. A flush during a conversion drops its result: the read then delivers
// nothing. Units: counts are samples (single values); a block is 512 frames.

#include <cstdint>

#include "player/audio/block_ring.h"
#include "player/audio/interleaved_processor.h"
#include "player/base/critical_section.h"
#include "player/base/memory_allocator.h"
#include "player/media/metadata_maps.h"

namespace VEK {
struct Quaternion;
}

namespace ZEL {

// Yaw, pitch and roll in degrees of a head orientation quaternion (x, y, z, w), computed in
// single precision; shared with the spatial decoder path.
struct HeadAngles {
    double yawDeg;
    double pitchDeg;
    double rollDeg;
};
HeadAngles headAnglesFromQuaternion(float x, float y, float z, float w);

class AudioPostProcessor {
public:
    static constexpr int kBlockFrames = 512;
    static constexpr int kRingSlots = 16;
    static constexpr int kSetupRefused = 201;

    AudioPostProcessor();
    virtual ~AudioPostProcessor();

    // 0, or 201 when the interleaved processor refuses the set-up. A second call replaces the
    // processing chain; the caller makes sure no block is being processed meanwhile.
    int init(AudioMetadataMap* metadata, bool pcmInput, int outputMode, int16_t inputChannels,
             int16_t outputChannels, int sampleRate, int sampleFormat);
    // Renders n input samples (at most one block) from the input staging into one filled block
    // of `run`, the run the samples were read in. Nothing is kept (or rendered) for a run other
    // than the current one; the first block of a run is rendered by a chain set up afresh.
    // kProcessDroppedStale when the samples were dropped for their run (ended before or while
    // they were rendered): no flush counted them, as they were neither in the ring nor in a
    // block; 0 otherwise.
    static constexpr int kProcessDroppedStale = 1;
    int process(uint64_t n, uint64_t run = 0);
    // The staging block the renderer reads input into; null (capacity 0) before init.
    int16_t* inputBuffer(uint64_t* capacity);
    uint64_t filledCount();
    // One call never reads across two blocks. False (written 0) without a filled block, or when
    // a flush came during the conversion (the samples count among what that flush dropped).
    // One reader at a time: a read while another converts gets nothing.
    bool readInt16(int16_t* destination, uint64_t count, uint64_t* written);
    bool readFloat(float* destination, uint64_t count, uint64_t* written);
    // Samples not yet delivered: the filled blocks' and those of a conversion under way that no
    // flush has counted yet.
    uint64_t bufferedSamples();
    void discardAll();
    // Begins run `run`: the filled blocks are dropped, and so is every block of an earlier run
    // still being rendered or converted. After a seek the sound before it must not reach the
    // output, nor ring on through the spatial processor's buffers, filters and reverberation:
    // when the chain in use has rendered and no fresh one waits, one is set up here first (a
    // few milliseconds; the run begins once it is ready), for the run's first block. Chains the
    // audio thread let go of are freed here. `dropped` (may be null) receives the samples
    // dropped, bufferedSamples at the same instant: exactly what no read delivers, each sample
    // counted by one flush only (a conversion that two flushes overtake is counted by the
    // first). Never waits for the audio thread. Calls come one at a time (the renderer begins
    // runs under its input lock).
    void startRun(uint64_t run, uint64_t* dropped = nullptr);
    // As startRun, for an input that never plays again (the renderer retires it): the run ends
    // and everything is dropped and counted, and no chain is set up for a run that never plays.
    void retire(uint64_t run, uint64_t* dropped = nullptr);
    // For tests: a chain set up for the current run waits for its first block.
    bool hasChainWaiting();
    uint64_t currentRun();
    // Output samples as input samples: floor(n x input/output channels) in single precision.
    uint64_t toInputSamples(uint64_t n);

    // False when unchanged (a NaN gain always counts as a change).
    bool setGain(double gain);
    bool setMute(bool mute);
    void setOrientation(const VEK::Quaternion* orientation);
    void setMetadata(AudioMetadataMap* metadata);
    // The processor library's refusal behind a failed init (0 when none).
    int setupError() const { return setupError_; }

    AudioPostProcessor(const AudioPostProcessor&) = delete;
    AudioPostProcessor& operator=(const AudioPostProcessor&) = delete;

private:
    struct Block {
        uint64_t capacity = 0;
        uint64_t remaining = 0;
        float* data = nullptr;
    };
    using Ring = BlockRing<Block, kRingSlots>;
    template <typename Convert>
    bool readBlock(uint64_t count, uint64_t* written, Convert convert);
    uint64_t bufferedLocked() const;
    // startRun and retire: `plays` when the run begun may play.
    void beginRun(uint64_t run, uint64_t* dropped, bool plays);
    // The run's beginning proper (blockLock held).
    void beginRunLocked(uint64_t run, uint64_t* dropped);
    void freeChains(InterleavedProcessor::Chain* list);
    void freeBlock(Block* b);
    void releaseChain();

    MemoryAllocator* allocator_;
    CriticalSection settingsLock_;
    bool muted_ = false;
    double gain_ = 1.0;
    double yaw_ = 0, pitch_ = 0, roll_ = 0;
    InterleavedProcessor* processor_ = nullptr;
    int sampleFormat_ = -1;
    float channelRatio_ = 1.0f;
    int16_t* inputStaging_ = nullptr;
    uint64_t stagingCapacity_ = 0;
    uint64_t blockFloats_ = 0;
    CriticalSection blockLock_;
    Ring free_;
    Ring filled_;
    // The block being read, taken off filled_ (blockLock). A block read to its end during a
    // conversion, or dropped by a flush meanwhile, is only the converter's until it ends.
    Block* head_ = nullptr;
    uint64_t readOffset_ = 0;  // into head_ (blockLock)
    bool converting_ = false;  // blockLock
    // The samples it converts, until a flush counts them as dropped (blockLock).
    uint64_t convertingCount_ = 0;
    int setupError_ = 0;
    uint64_t run_ = 0;  // blockLock
    // The interleaved processor renders through chains of the processor library (set at init).
    bool chained_ = false;
    // A chain set up for the current run, which the audio thread takes up at the run's first
    // block (blockLock).
    InterleavedProcessor::Chain* spare_ = nullptr;
    // The chains the audio thread let go of, to be freed off its thread (blockLock).
    InterleavedProcessor::Chain* letGo_ = nullptr;
    // The chain in use has rendered a block since it was set up (blockLock).
    bool chainHeard_ = false;
};

}  // namespace ZEL

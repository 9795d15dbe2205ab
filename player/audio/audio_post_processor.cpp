#include "player/audio/audio_post_processor.h"

#include <cmath>
#include <cstring>

#include "player/api/vek_player.h"
#include "player/audio/audio_pass_hook.h"
#include "player/audio/interleaved_processor.h"

namespace ZEL {
namespace {

// 180 / pi as single precision; the angles are converted as the decoder path converts them.
constexpr float kDegreesPerRadian = 57.2957763671875f;

int16_t toInt16(float v) {
    const float scaled = v * 32768.0f;
    if (!(scaled < 32767.0f)) return scaled != scaled ? 0 : 32767;  // NaN gives silence
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);  // truncation toward zero
}

}  // namespace

HeadAngles headAnglesFromQuaternion(float x, float y, float z, float w) {
    const float yaw = std::atan2(2.0f * (x * z + y * w), w * w - x * x - y * y + z * z);
    float s = 2.0f * (x * w - y * z);
    s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    const float pitch = std::asin(s);
    const float roll = std::atan2(2.0f * (x * y + z * w), w * w - x * x + y * y - z * z);
    return {double(yaw * kDegreesPerRadian), double(pitch * kDegreesPerRadian),
            double(roll * kDegreesPerRadian)};
}

AudioPostProcessor::AudioPostProcessor() : allocator_(currentAllocator()) {}

AudioPostProcessor::~AudioPostProcessor() {
    releaseChain();
    ScopedLock lock(&blockLock_);
    while (Block* b = free_.pop()) freeBlock(b);
    while (Block* b = filled_.pop()) freeBlock(b);
    if (head_) freeBlock(head_);
}

void AudioPostProcessor::freeBlock(Block* b) {
    freeNonNull(allocator_, b->data);
    destroyObject(allocator_, b);
}

void AudioPostProcessor::freeChains(InterleavedProcessor::Chain* list) {
    while (list) {
        InterleavedProcessor::Chain* next = list->next;
        processor_->freeChain(list);
        list = next;
    }
}

void AudioPostProcessor::releaseChain() {
    InterleavedProcessor::Chain* spare;
    InterleavedProcessor::Chain* letGo;
    {
        ScopedLock lock(&blockLock_);
        spare = spare_;
        letGo = letGo_;
        spare_ = letGo_ = nullptr;
        chained_ = false;
        chainHeard_ = false;
    }
    if (processor_) {
        processor_->freeChain(spare);
        freeChains(letGo);
    }
    destroyObject(allocator_, processor_);
    processor_ = nullptr;
    freeNonNull(allocator_, inputStaging_);
    inputStaging_ = nullptr;
    stagingCapacity_ = 0;
}

int AudioPostProcessor::init(AudioMetadataMap* metadata, bool pcmInput, int outputMode,
                             int16_t inputChannels, int16_t outputChannels, int sampleRate,
                             int sampleFormat) {
    releaseChain();
    setupError_ = 0;
    {
        // Blocks of an earlier chain may have another size: drop them.
        ScopedLock lock(&blockLock_);
        while (Block* b = free_.pop()) freeBlock(b);
        while (Block* b = filled_.pop()) freeBlock(b);
        if (head_) freeBlock(head_);
        head_ = nullptr;
        readOffset_ = 0;
    }
    auto* p = createObject<InterleavedProcessor>(allocator_, metadata, outputMode, inputChannels,
                                                 kBlockFrames);
    if (!p) return kSetupRefused;
    if (outputChannels <= 0 || !p->init(outputChannels, sampleRate, pcmInput)) {
        setupError_ = p->setupError();
        destroyObject(allocator_, p);
        return kSetupRefused;
    }
    const uint64_t staging = uint64_t(kBlockFrames) * uint64_t(inputChannels);
    inputStaging_ = static_cast<int16_t*>(allocateNonZero(allocator_, staging * 2, 8));
    if (!inputStaging_) {
        destroyObject(allocator_, p);
        return kSetupRefused;
    }
    processor_ = p;
    {
        ScopedLock lock(&blockLock_);
        chained_ = p->hasProcessor();
        chainHeard_ = false;  // the chain set up here renders the current run's first block
    }
    stagingCapacity_ = staging;
    sampleFormat_ = sampleFormat;
    channelRatio_ = float(inputChannels) / float(outputChannels);
    blockFloats_ = uint64_t(kBlockFrames) * uint64_t(outputChannels);
    return 0;
}

int16_t* AudioPostProcessor::inputBuffer(uint64_t* capacity) {
    if (capacity) *capacity = stagingCapacity_;
    return inputStaging_;
}

int AudioPostProcessor::process(uint64_t n, uint64_t run) {
    if (!processor_) return 0;
    Block* block = nullptr;
    InterleavedProcessor::Chain* fresh = nullptr;
    {
        ScopedLock lock(&blockLock_);
        // Sound read before a flush: it belongs to no run that plays any more.
        if (run != run_) return kProcessDroppedStale;
        // The run's first block, when the chain in use has rendered before: the chain set up
        // for the run renders it.
        fresh = spare_;
        spare_ = nullptr;
        chainHeard_ = true;
        block = free_.pop();
    }
    if (fresh) {
        audioPassReached(AudioPassPoint::kChainRestarting);
        InterleavedProcessor::Chain* before = processor_->adoptChain(fresh);
        if (before) {
            ScopedLock lock(&blockLock_);
            before->next = letGo_;
            letGo_ = before;
        }
    }
    double gain, yaw, pitch, roll;
    bool muted;
    {
        ScopedLock lock(&settingsLock_);
        gain = gain_;
        muted = muted_;
        yaw = yaw_;
        pitch = pitch_;
        roll = roll_;
    }
    processor_->setGain(gain);
    processor_->setMute(muted);
    processor_->setYaw(yaw);
    processor_->setPitch(pitch);
    processor_->setRoll(roll);

    if (!block) {
        block = createObject<Block>(allocator_);
        if (!block) return 0;
        block->data = static_cast<float*>(allocateNonZero(allocator_, blockFloats_ * 4, 32));
        if (!block->data) {
            destroyObject(allocator_, block);
            return 0;
        }
        block->capacity = blockFloats_;
    }
    block->remaining = processor_->process(n, inputStaging_, block->data);
    audioPassReached(AudioPassPoint::kBlockRendered);
    ScopedLock lock(&blockLock_);
    // A flush came while the block was rendered: it is of the run before.
    if (run != run_) {
        block->remaining = 0;
        if (!free_.push(block)) freeBlock(block);
        return kProcessDroppedStale;
    }
    if (!filled_.push(block)) freeBlock(block);
    return 0;
}

uint64_t AudioPostProcessor::filledCount() {
    ScopedLock lock(&blockLock_);
    return uint64_t(filled_.count) + (head_ ? 1 : 0);
}

template <typename Convert>
bool AudioPostProcessor::readBlock(uint64_t count, uint64_t* written, Convert convert) {
    *written = 0;
    Block* block = nullptr;
    uint64_t offset = 0, n = 0, run = 0;
    {
        // Only takes the samples: a flush waits for no conversion.
        ScopedLock lock(&blockLock_);
        if (converting_) return false;  // one reader at a time
        if (!head_) {
            head_ = filled_.pop();
            readOffset_ = 0;
        }
        if (!head_) return false;
        block = head_;
        n = count < block->remaining ? count : block->remaining;
        offset = readOffset_;
        readOffset_ += n;
        block->remaining -= n;
        // A block read to its end is the converter's own until it is done with it.
        if (block->remaining == 0) head_ = nullptr;
        converting_ = true;
        convertingCount_ = n;
        run = run_;
    }
    convert(block->data + offset, n);
    audioPassReached(AudioPassPoint::kBlockConverted);
    ScopedLock lock(&blockLock_);
    converting_ = false;
    convertingCount_ = 0;
    // Read to its end, or dropped by a flush meanwhile: the block may be rendered into again.
    if (block != head_) {
        block->remaining = 0;
        if (!free_.push(block)) freeBlock(block);
    }
    // A flush came during the conversion: it counted these samples as dropped, and none of
    // its run may play after it.
    if (run != run_) return false;
    *written = n;
    return true;
}

bool AudioPostProcessor::readInt16(int16_t* destination, uint64_t count, uint64_t* written) {
    return readBlock(count, written, [destination](const float* from, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) destination[i] = toInt16(from[i]);
    });
}

bool AudioPostProcessor::readFloat(float* destination, uint64_t count, uint64_t* written) {
    const bool unit = sampleFormat_ == 0;
    return readBlock(count, written, [destination, unit](const float* from, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            float v = unit ? from[i] : from[i] * 32768.0f;
            const float hi = unit ? 1.0f : 32767.0f;
            const float lo = unit ? -1.0f : -32768.0f;
            if (v != v) v = 0.0f;
            destination[i] = v > hi ? hi : (v < lo ? lo : v);
        }
    });
}

uint64_t AudioPostProcessor::bufferedSamples() {
    ScopedLock lock(&blockLock_);
    return bufferedLocked();
}

uint64_t AudioPostProcessor::bufferedLocked() const {
    uint64_t n = convertingCount_ + (head_ ? head_->remaining : 0);
    for (int i = 0; i < filled_.count; ++i)
        n += filled_.slots[(filled_.head + i) % kRingSlots]->remaining;
    return n;
}

void AudioPostProcessor::discardAll() {
    ScopedLock lock(&blockLock_);
    while (Block* b = filled_.pop()) {
        b->remaining = 0;
        free_.push(b);
    }
    // A block under conversion goes back when the converter is done with it.
    if (head_ && !converting_) {
        head_->remaining = 0;
        if (!free_.push(head_)) freeBlock(head_);
    }
    head_ = nullptr;
    readOffset_ = 0;
}

void AudioPostProcessor::startRun(uint64_t run, uint64_t* dropped) {
    beginRun(run, dropped, true);
}

void AudioPostProcessor::retire(uint64_t run, uint64_t* dropped) {
    beginRun(run, dropped, false);
}

void AudioPostProcessor::beginRun(uint64_t run, uint64_t* dropped, bool plays) {
    InterleavedProcessor::Chain* letGo = nullptr;
    bool begun = false;
    {
        ScopedLock lock(&blockLock_);
        // An input that never plays again spends nothing more: what it let go goes with it.
        if (plays) {
            letGo = letGo_;
            letGo_ = nullptr;
        }
        // A chain that has heard nothing is at hand (one set up for the run before and not taken
        // up, or the one in use before it rendered): the run begins now, and it renders the
        // run's first block. The audio thread cannot make it hear anything of an earlier run
        // from here on: it renders only blocks of the current run.
        if (!plays || !chained_ || spare_ || !chainHeard_) {
            beginRunLocked(run, dropped);
            begun = true;
        }
    }
    if (!begun) {
        // Set up here, off the audio thread, and handed over with the run: once the run has
        // begun, its first block may come at any moment. Until then the audio thread renders on
        // (blocks of the run that ends, dropped below). When the set-up fails, the chain in use
        // renders on, its buffers holding the sound of before.
        InterleavedProcessor::Chain* fresh = processor_->makeChain();
        ScopedLock lock(&blockLock_);
        beginRunLocked(run, dropped);
        spare_ = fresh;
    }
    if (letGo) freeChains(letGo);
}

void AudioPostProcessor::beginRunLocked(uint64_t run, uint64_t* dropped) {
    // In the same critical section as the drop: a read cannot fall between the two, counted
    // both as played and as dropped.
    if (dropped) *dropped = bufferedLocked();
    // A conversion under way is counted now and delivers nothing: a second flush before it
    // ends must not count its samples again (the provider's count of packets in flight, which
    // these counts bring down, then fell below what it had in flight).
    convertingCount_ = 0;
    run_ = run;
    discardAll();  // takes the (recursive) lock again
}

bool AudioPostProcessor::hasChainWaiting() {
    ScopedLock lock(&blockLock_);
    return spare_ != nullptr;
}

uint64_t AudioPostProcessor::currentRun() {
    ScopedLock lock(&blockLock_);
    return run_;
}

uint64_t AudioPostProcessor::toInputSamples(uint64_t n) {
    return static_cast<uint64_t>(float(n) * channelRatio_);
}

bool AudioPostProcessor::setGain(double gain) {
    ScopedLock lock(&settingsLock_);
    if (!std::isnan(gain) && gain == gain_) return false;
    gain_ = gain;
    return true;
}

bool AudioPostProcessor::setMute(bool mute) {
    ScopedLock lock(&settingsLock_);
    if (mute == muted_) return false;
    muted_ = mute;
    return true;
}

void AudioPostProcessor::setOrientation(const VEK::Quaternion* q) {
    if (!q) return;
    const HeadAngles a = headAnglesFromQuaternion(q->x, q->y, q->z, q->w);
    ScopedLock lock(&settingsLock_);
    yaw_ = a.yawDeg;
    pitch_ = a.pitchDeg;
    roll_ = a.rollDeg;
}

void AudioPostProcessor::setMetadata(AudioMetadataMap* metadata) {
    if (processor_) processor_->setMetadata(metadata);
}

}  // namespace ZEL

#include "player/audio/spatial_decoder_wrapper.h"

#include <cmath>
#include <cstring>

#include "player/aac/aac_plugin.h"
#include "player/aac/aac_unit_limits.h"
#include "player/api/vek_player.h"
#include "player/audio/audio_pass_hook.h"
#include "player/audio/audio_post_processor.h"
#include "player/media/media_packet.h"
#include "player/media/packet_queue.h"

namespace ZEL {
namespace {

constexpr uint64_t kBufferAlignment = 8;
constexpr int kBinauralFormat = vekaudiodecoder::kSpatialPcmInt16;
constexpr int kFloatUnitFormat = 0;
constexpr float kInt16Scale = 1.0f / 32768.0f;
constexpr const char* kSpatialDecoderName = "spac";
constexpr const char* kCodedDecoderName = "aac";

int16_t scaled(int16_t sample, double gain) {
    const double v = std::nearbyint(sample * gain);
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

VekAudioDecoder::VekAudioDecoder(vekaudiodecoder::VekAudioDecoder* spatial,
                                 vekaudiodecoder::AudioDecoder* coded, SpatialDecoderMakers makers)
    : allocator_(currentAllocator()), givenSpatial_(spatial), givenCoded_(coded), makers_(makers) {}

VekAudioDecoder::~VekAudioDecoder() {
    // The audio thread has ended: every decoder is this thread's to destroy.
    freeDecoders(decoders_);
    freeDecoders(freshDecoders_);
    freeDecoders(letGo_);
    vekaudiodecoder::VekAudioDecoder::destroy(givenSpatial_);
    if (givenCoded_) givenCoded_->destroy();
    while (SpatialPacket* p = filledPackets_.pop()) freePacket(p);
    while (SpatialPacket* p = freePackets_.pop()) freePacket(p);
    while (SampleBlock* b = filledBlocks_.pop()) freeBlock(b);
    while (SampleBlock* b = freeBlocks_.pop()) freeBlock(b);
}

// ---- set-up ----

int VekAudioDecoder::init(const uint8_t* decoderConfig, uint64_t decoderConfigSize,
                          const uint8_t* spatialConfig, uint64_t spatialConfigSize,
                          uint16_t* channels, uint32_t* sampleRate, uint16_t outputChannels,
                          int sampleFormat) {
    if (!decoders_) {
        decoders_ = createObject<Decoders>(allocator_);
        if (!decoders_) return kSpatialOutOfMemory;
        decoders_->spatial = givenSpatial_
                                 ? givenSpatial_
                                 : vekaudiodecoder::VekAudioDecoder::create(kSpatialDecoderName);
        decoders_->coded =
            givenCoded_ ? givenCoded_ : dulaudiodecoder::createDecoder(kCodedDecoderName);
        givenSpatial_ = nullptr;
        givenCoded_ = nullptr;
    }
    if (!decoders_->spatial || !decoders_->coded) return kSpatialOutOfMemory;
    // Sizes beyond 32 bits cannot be a configuration: kept as empty, which is refused.
    auto keep = [](const uint8_t* data, uint64_t size, std::vector<uint8_t>* into) {
        into->clear();
        if (data && size <= UINT32_MAX) into->assign(data, data + size);
    };
    keep(decoderConfig, decoderConfigSize, &decoderConfig_);
    keep(spatialConfig, spatialConfigSize, &spatialConfig_);
    outputChannels_ = outputChannels;
    if (!initDecoders(decoders_, channels, sampleRate)) return kSpatialConfigRefused;
    std::lock_guard<std::mutex> lock(decoderLock_);
    sampleFormat_ = sampleFormat;
    return 0;
}

bool VekAudioDecoder::initDecoders(Decoders* d, uint16_t* channels, uint32_t* sampleRate) const {
    auto blob = [](const std::vector<uint8_t>& bytes) {
        return vekaudiodecoder::CodecConfigBlob{bytes.empty() ? nullptr : bytes.data(),
                                                uint32_t(bytes.size())};
    };
    const vekaudiodecoder::CodecConfigBlob metadataConfig = blob(spatialConfig_);
    vekaudiodecoder::SpatialDecoderConfig config{};
    config.inputFormat = vekaudiodecoder::kSpatialPcmCoded;
    config.outputChannels = outputChannels_;
    config.layoutName = nullptr;
    config.outputFormat = kBinauralFormat;
    config.outputMode = "binaural";
    config.decoderConfig = blob(decoderConfig_);
    config.metadataConfigCount = 1;
    config.metadataConfigs = &metadataConfig;
    vekaudiodecoder::SpatialDecodedAudio info{};
    if (d->spatial->init(&config, &info, d->coded) != vekaudiodecoder::kSpatialOk) return false;
    if (channels) *channels = info.channels;
    if (sampleRate) *sampleRate = info.sampleRate;
    return true;
}

VekAudioDecoder::Decoders* VekAudioDecoder::makeDecoders() const {
    Decoders* d = createObject<Decoders>(allocator_);
    if (!d) return nullptr;
    d->spatial = makers_.spatial ? makers_.spatial(makers_.context)
                                 : vekaudiodecoder::VekAudioDecoder::create(kSpatialDecoderName);
    d->coded = makers_.coded ? makers_.coded(makers_.context)
                             : dulaudiodecoder::createDecoder(kCodedDecoderName);
    if (d->spatial && d->coded && initDecoders(d, nullptr, nullptr)) return d;
    // The configuration was taken once; if it is not now, the run stays silent (its units still
    // keep their time as silence) rather than playing through decoders left half set up.
    freeDecoders(d);
    return nullptr;
}

void VekAudioDecoder::freeDecoders(Decoders* list) const {
    while (list) {
        Decoders* next = list->next;
        // The spatial decoder uses the AAC decoder until it is gone.
        vekaudiodecoder::VekAudioDecoder::destroy(list->spatial);
        if (list->coded) list->coded->destroy();
        destroyObject(allocator_, list);
        list = next;
    }
}

// ---- the input queue (reader thread) ----

SpatialPacket* VekAudioDecoder::takeFreePacket(uint64_t dataSize) {
    SpatialPacket* p = freePackets_.pop();
    if (!p) p = createObject<SpatialPacket>(allocator_);
    if (!p) return nullptr;
    if (p->dataCapacity < dataSize) {
        freeNonNull(allocator_, p->data);
        p->data = static_cast<uint8_t*>(allocator_->allocate(dataSize, kBufferAlignment));
        p->dataCapacity = p->data ? dataSize : 0;
        if (!p->data) {
            recyclePacket(p);
            return nullptr;
        }
    }
    return p;
}

bool VekAudioDecoder::copyMetadata(SpatialPacket* target, int slot, TrellanMediaPacket* sample) {
    const uint64_t size = sample->size();
    if (target->metadataCapacity[slot] < size) {
        freeNonNull(allocator_, target->metadataBuffers[slot]);
        const uint64_t capacity = sample->capacity() > size ? sample->capacity() : size;
        target->metadataBuffers[slot] =
            static_cast<uint8_t*>(allocator_->allocate(capacity, kBufferAlignment));
        target->metadataCapacity[slot] = target->metadataBuffers[slot] ? capacity : 0;
        if (!target->metadataBuffers[slot]) return false;
    }
    if (size > 0) std::memcpy(target->metadataBuffers[slot], sample->data(), size);
    target->metadata[slot] = {target->metadataBuffers[slot], static_cast<uint32_t>(size)};
    return true;
}

int VekAudioDecoder::pushPacket(TrellanMediaPacket* packet) {
    if (!packet) return kSpatialOutOfMemory;
    std::lock_guard<std::mutex> lock(queueLock_);
    if (filledPackets_.count >= kPacketSlots) return kSpatialQueueFull;
    // A unit larger than any AAC frame can be is damage: never copied (read whole, such units
    // held hundreds of megabytes by the thousand), it keeps its time as silence.
    const bool lost = packet->isLost() || packet->size() > dulaudiodecoder::kAacMaxUnitBytes;
    const uint64_t size = lost ? 0 : packet->size();
    if (filledPackets_.count > 0 && queuedBytes_ + size > kMaxQueuedBytes) {
        return kSpatialQueueFull;
    }
    SpatialPacket* p = takeFreePacket(size);
    if (!p) return kSpatialOutOfMemory;
    if (size > 0) std::memcpy(p->data, packet->data(), size);
    p->input.data = p->data;
    p->input.size = static_cast<uint32_t>(size);
    p->input.metadataCount = 0;
    p->input.metadata = p->metadata;
    p->sampleId = static_cast<uint32_t>(packet->sampleId());
    p->run = run_;
    p->lost = lost;
    p->bytes = size;
    if (TrellanMediaPacketQueue* queue = packet->metadataQueue()) {
        while (p->input.metadataCount < SpatialPacket::kMaxMetadata && queue->hasPackets()) {
            TrellanMediaPacket* sample = queue->pop();
            if (!sample) break;
            const bool copied = copyMetadata(p, p->input.metadataCount, sample);
            queue->releasePacket(sample);
            if (!copied) {
                recyclePacket(p);
                return kSpatialOutOfMemory;
            }
            p->bytes += p->metadata[p->input.metadataCount].size;
            ++p->input.metadataCount;
        }
    }
    filledPackets_.push(p);
    queuedBytes_ += p->bytes;
    return 0;
}

void VekAudioDecoder::recyclePacket(SpatialPacket* p) {
    p->input.size = 0;
    p->bytes = 0;
    if (p->dataCapacity > kKeptUnitBytes) {
        freeNonNull(allocator_, p->data);
        p->data = nullptr;
        p->dataCapacity = 0;
    }
    p->input.metadataCount = 0;
    for (auto& m : p->metadata) m.size = 0;
    if (!freePackets_.push(p)) freePacket(p);
}

void VekAudioDecoder::freePacket(SpatialPacket* p) {
    freeNonNull(allocator_, p->data);
    for (uint8_t* m : p->metadataBuffers) freeNonNull(allocator_, m);
    destroyObject(allocator_, p);
}

bool VekAudioDecoder::hasPackets() {
    std::lock_guard<std::mutex> lock(queueLock_);
    return filledPackets_.count > 0;
}

// ---- decoding (audio thread) ----

int VekAudioDecoder::decodeNext(int* sampleCount) {
    if (sampleCount) *sampleCount = 0;
    SpatialPacket* p;
    bool fresh = false;
    Decoders* freshDecoders = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        p = filledPackets_.pop();
        if (!p) return kSpatialNothingQueued;
        queuedBytes_ -= p->bytes;
        // Every queued unit is of the current run (a flush empties the queue as the run begins):
        // when decoders were made for it, this is its first unit.
        if (freshDue_) {
            fresh = true;
            freshDecoders = freshDecoders_;
            freshDecoders_ = nullptr;
            freshDue_ = false;
            // None could be made: the next flush tries again.
            decodersHeard_ = freshDecoders == nullptr;
        }
        // A lost unit never reaches the decoders.
        if (!p->lost) decodersHeard_ = true;
    }
    if (fresh) {
        // The first unit of a new run (a seek): decoders that have heard nothing, as for a new
        // file, decode it instead of carrying their overlaps, filters and smoothing over. They
        // were made and set up off this thread, and the ones let go are destroyed off it.
        audioPassReached(AudioPassPoint::kSpatialDecodersRestarting);
        Decoders* before = decoders_;
        decoders_ = freshDecoders;
        if (before) {
            std::lock_guard<std::mutex> lock(queueLock_);
            before->next = letGo_;
            letGo_ = before;
        }
    }
    vekaudiodecoder::VekAudioDecoder* spatial = decoders_ ? decoders_->spatial : nullptr;
    int status = 0;
    const bool lost = p->lost;
    vekaudiodecoder::SpatialDecodedAudio out{};
    if (!spatial) {
        status = kSpatialNoDecoder;
    } else if (!lost) {
        int turned;
        {
            std::lock_guard<std::mutex> lock(decoderLock_);
            turned = spatial->setOrientation(yawDeg_, pitchDeg_, rollDeg_);
        }
        if (turned != 0 || spatial->decode(&p->input, &out) != 0 || !out.data) {
            status = kSpatialDecodeFailed;
        }
    }
    audioPassReached(AudioPassPoint::kUnitDecoded);
    // Taken before the unit goes back: the reader's thread may reuse it at once.
    const uint64_t unitRun = p->run;
    bool stale;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        stale = unitRun != run_;
        recyclePacket(p);
    }
    // A flush came while the unit was decoded: its sound is of a run that no longer plays.
    if (stale) return kSpatialRunEnded;
    // A unit that fails, that the file could not give, or that no decoder could take, still
    // takes its time: a block of silence keeps the timeline.
    const bool decoded = status == 0 && !lost;
    const uint64_t count =
        decoded ? out.sampleCount : (lastGoodCount_ > 0 ? lastGoodCount_ : kDefaultSilenceSamples);
    SampleBlock* b = fillBlock(decoded ? static_cast<const int16_t*>(out.data) : nullptr, count);
    if (!b) return kSpatialOutOfMemory;
    audioPassReached(AudioPassPoint::kSpatialUnitCopied);
    if (!publishBlock(b, unitRun)) return kSpatialRunEnded;
    if (decoded) lastGoodCount_ = count;
    if (sampleCount) *sampleCount = static_cast<int>(count);
    return status;
}

SampleBlock* VekAudioDecoder::fillBlock(const int16_t* samples, uint64_t count) {
    SampleBlock* b;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        b = freeBlocks_.pop();
    }
    // Off both rings, the block is this thread's own: it is filled with no lock held.
    if (!b) b = createObject<SampleBlock>(allocator_);
    if (!b) return nullptr;
    if (b->capacity < count) {
        freeNonNull(allocator_, b->data);
        b->data = static_cast<int16_t*>(
            allocateNonZero(allocator_, count * sizeof(int16_t), kBufferAlignment));
        b->capacity = b->data ? count : 0;
        if (!b->data && count > 0) {
            recycleBlock(b);
            return nullptr;
        }
    }
    if (count > 0) {
        if (samples) {
            std::memcpy(b->data, samples, count * sizeof(int16_t));
        } else {
            std::memset(b->data, 0, count * sizeof(int16_t));
        }
    }
    b->count = count;
    return b;
}

bool VekAudioDecoder::publishBlock(SampleBlock* b, uint64_t run) {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (run != run_) {
        // A flush came during the copy: the block is of a run that no longer plays.
        b->count = 0;
        if (!freeBlocks_.push(b)) freeBlock(b);
        return false;
    }
    // The audio thread decodes only while few blocks wait, so the ring does not fill.
    if (!filledBlocks_.push(b) && !freeBlocks_.push(b)) freeBlock(b);
    return true;
}

void VekAudioDecoder::recycleBlock(SampleBlock* b) {
    std::lock_guard<std::mutex> lock(queueLock_);
    b->count = 0;
    if (!freeBlocks_.push(b)) freeBlock(b);
}

void VekAudioDecoder::freeBlock(SampleBlock* b) {
    freeNonNull(allocator_, b->data);
    destroyObject(allocator_, b);
}

uint64_t VekAudioDecoder::decodedBlockCount() {
    std::lock_guard<std::mutex> lock(queueLock_);
    return static_cast<uint64_t>(filledBlocks_.count);
}

// ---- reading (output thread) ----

template <typename Copy>
bool VekAudioDecoder::readFront(uint64_t count, uint64_t* got, Copy copy) {
    if (got) *got = 0;
    SampleBlock* b;
    uint64_t offset, take, run;
    {
        // Only takes the samples off the front block: a flush waits for no copy.
        std::lock_guard<std::mutex> lock(queueLock_);
        if (reading_) return false;  // one reader at a time
        b = filledBlocks_.front();
        if (!b) return false;
        take = count < b->count ? count : b->count;
        offset = readOffset_;
        readOffset_ += take;
        b->count -= take;
        if (b->count == 0) {
            // Read to its end: the reader's own until its copy is done.
            filledBlocks_.pop();
            readOffset_ = 0;
        }
        reading_ = b;
        readingCount_ = take;
        run = run_;
    }
    copy(b->data + offset, take);
    audioPassReached(AudioPassPoint::kSpatialSamplesCopied);
    std::lock_guard<std::mutex> lock(queueLock_);
    reading_ = nullptr;
    readingCount_ = 0;
    // Read to its end, or dropped by a flush meanwhile (which left it to the reader): the block
    // may be decoded into again.
    if (b->count == 0 || run != run_) {
        b->count = 0;
        if (!freeBlocks_.push(b)) freeBlock(b);
    }
    // A flush came during the copy: it counted these samples as dropped, and nothing of its run
    // may play after it.
    if (run != run_) return false;
    if (got) *got = take;
    return true;
}

double VekAudioDecoder::currentVolume() {
    std::lock_guard<std::mutex> lock(decoderLock_);
    return volume_;
}

bool VekAudioDecoder::readInt16(int16_t* destination, uint64_t count, uint64_t* got) {
    const double volume = currentVolume();
    return readFront(count, got, [&](const int16_t* src, uint64_t take) {
        if (volume == 0.0) {
            std::memset(destination, 0, take * sizeof(int16_t));
        } else if (volume == 1.0 || std::isnan(volume)) {
            // A NaN cannot scale anything: the samples pass as they are.
            std::memcpy(destination, src, take * sizeof(int16_t));
        } else {
            for (uint64_t i = 0; i < take; ++i) destination[i] = scaled(src[i], volume);
        }
    });
}

bool VekAudioDecoder::readFloat(float* destination, uint64_t count, uint64_t* got) {
    double volume;
    int format;
    {
        std::lock_guard<std::mutex> settings(decoderLock_);
        volume = volume_;
        format = sampleFormat_;
    }
    if (std::isnan(volume)) volume = 1.0;
    return readFront(count, got, [&](const int16_t* src, uint64_t take) {
        for (uint64_t i = 0; i < take; ++i) {
            const float v = volume == 0.0 ? 0.0f : static_cast<float>(src[i] * volume);
            if (format == kFloatUnitFormat) {
                const float unit = v * kInt16Scale;
                destination[i] = unit > 1.0f ? 1.0f : (unit < -1.0f ? -1.0f : unit);
            } else {
                destination[i] = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
            }
        }
    });
}

uint64_t VekAudioDecoder::availableSamples() {
    std::lock_guard<std::mutex> lock(queueLock_);
    return availableLocked();
}

uint64_t VekAudioDecoder::availableLocked() const {
    uint64_t total = readingCount_;
    for (int i = 0; i < filledBlocks_.count; ++i) {
        total += filledBlocks_.slots[(filledBlocks_.head + i) % kBlockSlots]->count;
    }
    return total;
}

uint32_t VekAudioDecoder::flush(uint64_t* droppedSamples) {
    return beginRun(droppedSamples, true);
}

uint32_t VekAudioDecoder::retire(uint64_t* droppedSamples) {
    return beginRun(droppedSamples, false);
}

uint32_t VekAudioDecoder::beginRun(uint64_t* droppedSamples, bool plays) {
    Decoders* letGo = nullptr;
    uint32_t dropped = 0;
    bool begun = false;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // An input that never plays again spends nothing more: what it let go goes with it.
        if (plays) {
            letGo = letGo_;
            letGo_ = nullptr;
        }
        // Decoders that have heard nothing are at hand (ones made for an earlier run and not
        // taken up, or the ones in use before they decoded anything): the run begins now, and
        // they decode its first unit. From here on the audio thread gives them no unit of an
        // earlier run: the queue holds only the current run's.
        const bool freshAtHand = freshDue_ ? freshDecoders_ != nullptr : !decodersHeard_;
        if (!plays || freshAtHand) {
            dropped = beginRunLocked(droppedSamples);
            begun = true;
        }
    }
    if (!begun) {
        // Made here, off the audio thread, and handed over with the run: once the run has begun
        // its first unit may come at any moment. Until then the audio thread decodes on (units of
        // the run that ends, dropped below or when they are published).
        Decoders* made = makeDecoders();
        std::lock_guard<std::mutex> lock(queueLock_);
        dropped = beginRunLocked(droppedSamples);
        freshDecoders_ = made;  // null: none could be made, the run is silent
        freshDue_ = true;
    }
    freeDecoders(letGo);
    return dropped;
}

uint32_t VekAudioDecoder::beginRunLocked(uint64_t* droppedSamples) {
    // In the same critical section as the drop: no read falls between the two, counted both as
    // played and as dropped.
    if (droppedSamples) *droppedSamples = availableLocked();
    ++run_;
    uint32_t dropped = 0;
    while (SpatialPacket* p = filledPackets_.pop()) {
        recyclePacket(p);
        ++dropped;
    }
    while (SampleBlock* b = filledBlocks_.pop()) {
        b->count = 0;
        // A block under a read's copy goes back when the reader is done with it.
        if (b == reading_) continue;
        if (!freeBlocks_.push(b)) freeBlock(b);
    }
    readingCount_ = 0;  // counted above: the read delivers nothing
    readOffset_ = 0;
    queuedBytes_ = 0;
    return dropped;
}

bool VekAudioDecoder::hasDecodersWaiting() {
    std::lock_guard<std::mutex> lock(queueLock_);
    return freshDecoders_ != nullptr;
}

// ---- listener settings (host threads) ----

void VekAudioDecoder::setHeadOrientation(const VEK::Quaternion* q) {
    if (!q) return;
    const HeadAngles a = headAnglesFromQuaternion(q->x, q->y, q->z, q->w);
    std::lock_guard<std::mutex> lock(decoderLock_);
    yawDeg_ = a.yawDeg;
    pitchDeg_ = a.pitchDeg;
    rollDeg_ = a.rollDeg;
}

bool VekAudioDecoder::setVolume(double volume) {
    std::lock_guard<std::mutex> lock(decoderLock_);
    if (volume == volume_) return false;  // a NaN never compares equal: always a change
    volume_ = volume;
    return true;
}

}  // namespace ZEL

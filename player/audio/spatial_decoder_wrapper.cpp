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
    : allocator_(currentAllocator()), spatial_(spatial), coded_(coded), makers_(makers) {}

VekAudioDecoder::~VekAudioDecoder() {
    // The spatial decoder uses the AAC decoder until it is gone.
    vekaudiodecoder::VekAudioDecoder::destroy(spatial_);
    if (coded_) coded_->destroy();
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
    if (!spatial_) spatial_ = vekaudiodecoder::VekAudioDecoder::create(kSpatialDecoderName);
    if (!coded_) coded_ = dulaudiodecoder::createDecoder(kCodedDecoderName);
    if (!spatial_ || !coded_) return kSpatialOutOfMemory;
    // Sizes beyond 32 bits cannot be a configuration: kept as empty, which is refused.
    auto keep = [](const uint8_t* data, uint64_t size, std::vector<uint8_t>* into) {
        into->clear();
        if (data && size <= UINT32_MAX) into->assign(data, data + size);
    };
    keep(decoderConfig, decoderConfigSize, &decoderConfig_);
    keep(spatialConfig, spatialConfigSize, &spatialConfig_);
    outputChannels_ = outputChannels;
    if (!initDecoders(channels, sampleRate)) return kSpatialConfigRefused;
    std::lock_guard<std::mutex> lock(decoderLock_);
    sampleFormat_ = sampleFormat;
    return 0;
}

bool VekAudioDecoder::initDecoders(uint16_t* channels, uint32_t* sampleRate) {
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
    if (spatial_->init(&config, &info, coded_) != vekaudiodecoder::kSpatialOk) return false;
    if (channels) *channels = info.channels;
    if (sampleRate) *sampleRate = info.sampleRate;
    return true;
}

bool VekAudioDecoder::restartDecoders() {
    // The spatial decoder uses the AAC decoder until it is gone.
    vekaudiodecoder::VekAudioDecoder::destroy(spatial_);
    spatial_ = nullptr;
    if (coded_) coded_->destroy();
    coded_ = nullptr;
    spatial_ = makers_.spatial ? makers_.spatial(makers_.context)
                               : vekaudiodecoder::VekAudioDecoder::create(kSpatialDecoderName);
    coded_ = makers_.coded ? makers_.coded(makers_.context)
                           : dulaudiodecoder::createDecoder(kCodedDecoderName);
    if (spatial_ && coded_ && initDecoders(nullptr, nullptr)) return true;
    // The configuration was taken once; if it is not now, this run stays silent (its units
    // still keep their time as silence) rather than playing through a decoder left half set up.
    vekaudiodecoder::VekAudioDecoder::destroy(spatial_);
    spatial_ = nullptr;
    return false;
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
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        p = filledPackets_.pop();
        if (p) queuedBytes_ -= p->bytes;
    }
    if (!p) return kSpatialNothingQueued;
    if (p->run != decodedRun_) {
        // The first unit of a new run (a seek): the decoders start from nothing, as for a new
        // file, instead of carrying their overlaps, filters and reverberation over.
        decodedRun_ = p->run;
        restartDecoders();
    }
    int status = 0;
    const bool lost = p->lost;
    vekaudiodecoder::SpatialDecodedAudio out{};
    if (!spatial_) {
        status = kSpatialNoDecoder;
    } else if (!lost) {
        int turned;
        {
            std::lock_guard<std::mutex> lock(decoderLock_);
            turned = spatial_->setOrientation(yawDeg_, pitchDeg_, rollDeg_);
        }
        if (turned != 0 || spatial_->decode(&p->input, &out) != 0 || !out.data) {
            status = kSpatialDecodeFailed;
        }
    }
    audioPassReached(AudioPassPoint::kUnitDecoded);
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        const bool stale = p->run != run_;
        recyclePacket(p);
        if (status == kSpatialNoDecoder) return status;
        // A flush came while the unit was decoded: its sound is of a run that no longer plays.
        if (stale) return kSpatialRunEnded;
        // A unit that fails, or that the file could not give, still takes its time: a block of
        // silence keeps the timeline.
        const bool decoded = status == 0 && !lost;
        const uint64_t count = decoded
                                   ? out.sampleCount
                                   : (lastGoodCount_ > 0 ? lastGoodCount_ : kDefaultSilenceSamples);
        if (decoded) lastGoodCount_ = count;
        if (!queueBlock(decoded ? static_cast<const int16_t*>(out.data) : nullptr, count)) {
            return kSpatialOutOfMemory;
        }
        if (sampleCount) *sampleCount = static_cast<int>(count);
    }
    return status;
}

bool VekAudioDecoder::queueBlock(const int16_t* samples, uint64_t count) {
    SampleBlock* b = freeBlocks_.pop();
    if (!b) b = createObject<SampleBlock>(allocator_);
    if (!b) return false;
    if (b->capacity < count) {
        freeNonNull(allocator_, b->data);
        b->data = static_cast<int16_t*>(
            allocateNonZero(allocator_, count * sizeof(int16_t), kBufferAlignment));
        b->capacity = b->data ? count : 0;
        if (!b->data && count > 0) {
            if (!freeBlocks_.push(b)) freeBlock(b);
            return false;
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
    // The audio thread decodes only while few blocks wait, so the ring does not fill.
    if (!filledBlocks_.push(b) && !freeBlocks_.push(b)) freeBlock(b);
    return true;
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

const int16_t* VekAudioDecoder::frontSamples(uint64_t count, uint64_t* take) {
    SampleBlock* b = filledBlocks_.front();
    *take = 0;
    if (!b) return nullptr;
    *take = count < b->count ? count : b->count;
    return b->data + readOffset_;
}

void VekAudioDecoder::consumeFront(uint64_t taken) {
    SampleBlock* b = filledBlocks_.front();
    b->count -= taken;
    readOffset_ += taken;
    if (b->count == 0) {
        filledBlocks_.pop();
        readOffset_ = 0;
        if (!freeBlocks_.push(b)) freeBlock(b);
    }
}

double VekAudioDecoder::currentVolume() {
    std::lock_guard<std::mutex> lock(decoderLock_);
    return volume_;
}

bool VekAudioDecoder::readInt16(int16_t* destination, uint64_t count, uint64_t* got) {
    std::lock_guard<std::mutex> lock(queueLock_);
    uint64_t take = 0;
    const int16_t* src = frontSamples(count, &take);
    if (got) *got = take;
    if (!src) return false;
    const double volume = currentVolume();
    if (volume == 0.0) {
        std::memset(destination, 0, take * sizeof(int16_t));
    } else if (volume == 1.0 || std::isnan(volume)) {
        // A NaN cannot scale anything: the samples pass as they are.
        std::memcpy(destination, src, take * sizeof(int16_t));
    } else {
        for (uint64_t i = 0; i < take; ++i) destination[i] = scaled(src[i], volume);
    }
    consumeFront(take);
    return true;
}

bool VekAudioDecoder::readFloat(float* destination, uint64_t count, uint64_t* got) {
    std::lock_guard<std::mutex> lock(queueLock_);
    uint64_t take = 0;
    const int16_t* src = frontSamples(count, &take);
    if (got) *got = take;
    if (!src) return false;
    double volume;
    int format;
    {
        std::lock_guard<std::mutex> settings(decoderLock_);
        volume = volume_;
        format = sampleFormat_;
    }
    if (std::isnan(volume)) volume = 1.0;
    for (uint64_t i = 0; i < take; ++i) {
        const float v = volume == 0.0 ? 0.0f : static_cast<float>(src[i] * volume);
        if (format == kFloatUnitFormat) {
            const float unit = v * kInt16Scale;
            destination[i] = unit > 1.0f ? 1.0f : (unit < -1.0f ? -1.0f : unit);
        } else {
            destination[i] = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        }
    }
    consumeFront(take);
    return true;
}

uint64_t VekAudioDecoder::availableSamples() {
    std::lock_guard<std::mutex> lock(queueLock_);
    uint64_t total = 0;
    for (int i = 0; i < filledBlocks_.count; ++i) {
        total += filledBlocks_.slots[(filledBlocks_.head + i) % kBlockSlots]->count;
    }
    return total;
}

uint32_t VekAudioDecoder::flush() {
    std::lock_guard<std::mutex> lock(queueLock_);
    ++run_;
    uint32_t dropped = 0;
    while (SpatialPacket* p = filledPackets_.pop()) {
        recyclePacket(p);
        ++dropped;
    }
    while (SampleBlock* b = filledBlocks_.pop()) {
        b->count = 0;
        if (!freeBlocks_.push(b)) freeBlock(b);
    }
    readOffset_ = 0;
    queuedBytes_ = 0;
    return dropped;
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

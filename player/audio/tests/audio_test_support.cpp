/*
 * Builds the inputs that audio tests feed to a renderer and controls when its threads may go on.
 * Metadata maps are filled through one add step that records each container for later deletion;
 * ADTS files are read whole and split into raw units plus a two-byte config; queued packets belong
 * to the queue until popped. The thread gate runs in the order arm, waitHeld, release: the hook
 * running on the audio thread and the test's calls share a few flags under one mutex, and a
 * condition variable wakes whichever side is waiting.
 */
#include "player/audio/tests/audio_test_support.h"

#include <algorithm>

#include <fstream>
#include <iterator>

#include "player/base/memory_allocator.h"

namespace audiotest {

// An unused or moved-from map holds a null pointer and an empty list, so nothing is deleted twice.
MetadataMap::~MetadataMap() {
    for (auto* c : owned_) delete c;
    delete map_;
}

MetadataMap::MetadataMap(MetadataMap&& o) noexcept : map_(o.map_), owned_(std::move(o.owned_)) {
    o.map_ = nullptr;
    o.owned_.clear();
}

// The map is made on the first add, so a map without entries, such as one listed from an empty
// vector, gives null from get().
void MetadataMap::add(uint8_t key, ZEL::AudioMetadataContainer* c) {
    if (!map_) map_ = new ZEL::AudioMetadataMap(ZEL::currentAllocator());
    owned_.push_back(c);
    map_->insert(key, c);
}

MetadataMap MetadataMap::definedLayout(uint8_t layout, uint64_t omitted) {
    MetadataMap m;
    ZEL::AudioChannelLayout r;
    r.index = 0;
    r.definedLayout = layout;
    r.omittedChannels = omitted;
    auto* c = new ZEL::AudioMetadataContainer();
    c->setChannelLayout(r);
    m.add(0, c);
    return m;
}

MetadataMap MetadataMap::listed(const std::vector<Listed>& channels) {
    MetadataMap m;
    for (size_t i = 0; i < channels.size(); ++i) {
        ZEL::AudioChannelLayout r;
        r.index = uint8_t(i);
        r.speakerPosition = channels[i].position;
        r.azimuthDeg = channels[i].azimuthDeg;
        r.elevationDeg = channels[i].elevationDeg;
        auto* c = new ZEL::AudioMetadataContainer();
        c->setChannelLayout(r);
        m.add(uint8_t(i), c);
    }
    return m;
}

MetadataMap MetadataMap::cameraRecord(uint8_t mode, uint8_t deviceCode) {
    MetadataMap m;
    const uint8_t record[4] = {1, 0, deviceCode, mode};
    auto* c = new ZEL::AudioMetadataContainer();
    c->setCaptureRecord(record);
    m.add(0, c);
    return m;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const char* name) {
    return std::string(FIXTURE_DIR) + "/" + name;
}

// Units are appended as frames are parsed, so a false return can leave earlier frames in out. A
// file that cannot be opened reads as empty and yields no units.
bool readAdts(const std::string& path, AdtsStream* out) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};
    const std::vector<uint8_t> data = readFile(path);
    size_t at = 0;
    // Fewer than 7 bytes left at the end cannot hold a header and are ignored.
    while (at + 7 <= data.size()) {
        const uint8_t* h = &data[at];
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return false;
        const bool crc = (h[1] & 1) == 0;
        const int profile = (h[2] >> 6) + 1;
        const int rateIndex = (h[2] >> 2) & 0xF;
        const int channels = ((h[2] & 1) << 2) | (h[3] >> 6);
        // The 13-bit length counts the header too: h[3] & 3 = 0, h[4] = 0x20 and h[5] = 0x1F give
        // 256, which leaves 249 bytes of audio after a 7-byte header.
        const size_t length = (size_t(h[3] & 3) << 11) | (size_t(h[4]) << 3) | (h[5] >> 5);
        const size_t header = crc ? 9 : 7;
        // Refusing a length shorter than the header also guarantees that the loop advances; the
        // rate table ends at index 12.
        if (length < header || at + length > data.size() || rateIndex > 12) return false;
        if (out->config.empty()) {
            // Only the first frame sets the config. Header bytes FF F1 50 80 give profile 2, rate
            // index 4 (44100 Hz) and 2 channels, packed as 12 10.
            out->config = {uint8_t((profile << 3) | (rateIndex >> 1)),
                           uint8_t(((rateIndex & 1) << 7) | (channels << 3))};
            out->channels = channels;
            out->sampleRate = kRates[rateIndex];
        }
        out->units.emplace_back(data.begin() + at + header, data.begin() + at + length);
        at += length;
    }
    return !out->units.empty();
}

MetadataQueue::~MetadataQueue() {
    for (auto* p : filled_) delete p;
}

void MetadataQueue::add(int n, uint64_t size) {
    for (int i = 0; i < n; ++i) {
        auto* p = new ZEL::TrellanMediaPacket(size, nullptr);
        // The mark is one byte, so packet 256 is marked 0 again; an empty packet has no byte to
        // mark.
        if (size > 0) p->data()[0] = static_cast<uint8_t>(i);
        p->setSize(size);
        filled_.push_back(p);
    }
}

void MetadataQueue::add(int n, const std::vector<uint8_t>& bytes) {
    for (int i = 0; i < n; ++i) {
        auto* p = new ZEL::TrellanMediaPacket(bytes.size(), nullptr);
        std::copy(bytes.begin(), bytes.end(), p->data());
        p->setSize(bytes.size());
        filled_.push_back(p);
    }
}

// Ownership passes to the caller, since the destructor deletes only what is still queued.
ZEL::TrellanMediaPacket* MetadataQueue::pop() {
    if (filled_.empty()) return nullptr;
    auto* p = filled_.front();
    filled_.pop_front();
    return p;
}

bool MetadataQueue::dropFront() {
    ZEL::TrellanMediaPacket* p = pop();
    delete p;
    return p != nullptr;
}

void MetadataQueue::releasePacket(ZEL::TrellanMediaPacket* p) {
    delete p;
}

AudioThreadGate::AudioThreadGate() {
    ZEL::setAudioPassHook(&AudioThreadGate::hook, this);
    ZEL::Synchronizer::setReportHook(&AudioThreadGate::clockHook, this);
}

AudioThreadGate::~AudioThreadGate() {
    // A thread still held must be let go before the hooks are removed, or it would stay waiting on
    // members about to be destroyed.
    release();
    ZEL::Synchronizer::setReportHook(nullptr, nullptr);
    ZEL::setAudioPassHook(nullptr, nullptr);
}

void AudioThreadGate::clockHook(void* self, ZEL::Synchronizer::Report) {
    hook(self, ZEL::AudioPassPoint::kClockReport);
}

void AudioThreadGate::arm(ZEL::AudioPassPoint point, int holdAtMostMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    point_ = point;
    holdAtMostMs_ = holdAtMostMs;
    timedOut_ = false;
}

bool AudioThreadGate::waitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches a hold that began before this call. One that has already timed
    // out no longer counts, so the wait then runs its full length and returns false.
    return changed_.wait_for(lock, std::chrono::milliseconds(kHeldWithinMs),
                             [this] { return held_; });
}

void AudioThreadGate::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Disarming as well means that a thread which has not yet reached the point will pass it
    // freely.
    armed_ = false;
    held_ = false;
    changed_.notify_all();
}

bool AudioThreadGate::held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

bool AudioThreadGate::timedOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timedOut_;
}

void AudioThreadGate::hook(void* self, ZEL::AudioPassPoint point) {
    auto* gate = static_cast<AudioThreadGate*>(self);
    std::unique_lock<std::mutex> lock(gate->mutex_);
    if (!gate->armed_ || point != gate->point_) return;
    // One arming holds one pass: other threads and later passes go straight through until arm is
    // called again.
    gate->armed_ = false;
    gate->held_ = true;
    gate->changed_.notify_all();
    auto released = [gate] { return !gate->held_; };
    if (gate->holdAtMostMs_ < 0) {
        // Waiting gives up the mutex, which lets release() and held() run meanwhile.
        gate->changed_.wait(lock, released);
    } else if (!gate->changed_.wait_for(lock, std::chrono::milliseconds(gate->holdAtMostMs_),
                                        released)) {
        gate->timedOut_ = true;
        gate->held_ = false;
        gate->changed_.notify_all();
    }
}

}  // namespace audiotest

#pragma once
// Helpers shared by the audio pipeline's tests: metadata maps as the file provider builds them,
// an ADTS splitter for ffmpeg-made AAC fixtures, and an output that records what the renderer
// tells it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/api/audio_seam.h"
#include "player/audio/audio_pass_hook.h"
#include "player/media/audio_input.h"
#include "player/media/media_packet.h"
#include "player/media/metadata_maps.h"
#include "player/media/packet_queue.h"
#include "player/media/synchronizer.h"

namespace audiotest {

// Owns a map and its containers.
class MetadataMap {
public:
    MetadataMap() = default;
    ~MetadataMap();
    // A channel layout naming a defined configuration (one record, key 0).
    static MetadataMap definedLayout(uint8_t layout, uint64_t omittedChannels = 0);
    // One listed channel per speaker position code (key = channel index); 126 takes az/el.
    struct Listed {
        uint8_t position;
        int16_t azimuthDeg;
        int8_t elevationDeg;
    };
    static MetadataMap listed(const std::vector<Listed>& channels);
    // A camera audio record: mode 0 gives a record without microphones (kind 0), mode 3 one
    // with microphones (kind 2).
    static MetadataMap cameraRecord(uint8_t mode, uint8_t deviceCode = 1);

    MetadataMap(MetadataMap&& other) noexcept;
    MetadataMap& operator=(MetadataMap&&) = delete;
    ZEL::AudioMetadataMap* get() { return map_; }

private:
    ZEL::AudioMetadataMap* map_ = nullptr;
    std::vector<ZEL::AudioMetadataContainer*> owned_;
    void add(uint8_t key, ZEL::AudioMetadataContainer* c);
};

// Raw AAC access units and the AudioSpecificConfig of an ADTS file.
struct AdtsStream {
    std::vector<uint8_t> config;
    std::vector<std::vector<uint8_t>> units;
    int channels = 0;
    int sampleRate = 0;
};
bool readAdts(const std::string& path, AdtsStream* out);

std::vector<uint8_t> readFile(const std::string& path);
// The fixture folder (FIXTURE_DIR compile definition).
std::string fixture(const char* name);

// Records the renderer's output-side events; optionally pulls like a host output would.
class RecordingOutput : public ZEL::AudioRendererObserver {
public:
    void onOutputReady() override { ++outputReady; }
    void onSamplesAvailable() override { ++samplesAvailable; }
    void onFlush() override { ++flushes; }
    int64_t playbackPosition() override { return position.load(); }
    void onError(int) override {}
    void onStopped() override { ++stopped; }

    std::atomic<int> outputReady{0};
    std::atomic<int> samplesAvailable{0};
    std::atomic<int> flushes{0};
    std::atomic<int> stopped{0};
    std::atomic<int64_t> position{0};
};

// Records the input-side events.
class RecordingInputObserver : public ZEL::AudioInputBufferObserver {
public:
    void onOutputLatency(uint64_t us) override { latency = us; }
    void onSamplesConsumed(uint8_t) override { ++consumed; }
    void onBufferUnderrun(uint8_t) override { ++underruns; }
    void onError(int code) override {
        std::lock_guard<std::mutex> l(lock);
        errors.push_back(code);
    }
    std::vector<int> errorList() {
        std::lock_guard<std::mutex> l(lock);
        return errors;
    }

    std::atomic<uint64_t> latency{0};
    std::atomic<int> consumed{0};
    std::atomic<int> underruns{0};
    std::mutex lock;
    std::vector<int> errors;
};

// A share of an observer that the test owns and keeps alive for as long as the renderer may
// report to it (the renderer is closed or destroyed first): the share does not own it.
template <typename T>
std::shared_ptr<ZEL::AudioInputBufferObserver> unowned(T* observer) {
    return std::shared_ptr<ZEL::AudioInputBufferObserver>(std::shared_ptr<void>(), observer);
}

// Polls `done` every millisecond for up to `ms`; true once it holds.
template <typename F>
bool waitFor(F done, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The metadata stream of a spatial-audio packet: a plain queue that owns its packets.
class MetadataQueue : public ZEL::TrellanMediaPacketQueue {
public:
    ~MetadataQueue() override;
    // Appends n samples of `size` bytes (the first byte says which of the n it is), or copies
    // of `bytes`.
    void add(int n, uint64_t size);
    void add(int n, const std::vector<uint8_t>& bytes);
    size_t size() const { return filled_.size(); }
    bool hasPackets() const override { return !filled_.empty(); }
    ZEL::TrellanMediaPacket* pop() override;
    ZEL::TrellanMediaPacket* peek() override { return filled_.empty() ? nullptr : filled_.front(); }
    bool dropFront() override;
    void push(ZEL::TrellanMediaPacket* p) override { filled_.push_back(p); }
    ZEL::TrellanMediaPacket* acquirePacket() override { return nullptr; }
    void releasePacket(ZEL::TrellanMediaPacket* p) override;
    void flush() override {}

private:
    std::deque<ZEL::TrellanMediaPacket*> filled_;
};

// Holds the "AudioRenderer" thread at a pass point once armed for it, as a machine too busy to
// run it can, until released; kClockReport holds the first thread that reports to a playback
// clock after the arming. Installed for the life of the object: make it before the renderer
// and let it go after. A hold that lasts holdAtMostMs lets go by itself: a thread held where the
// code under test wrongly waits for it would otherwise hang the test instead of failing it.
class AudioThreadGate {
public:
    static constexpr int kHeldWithinMs = 20000;
    static constexpr int kForever = -1;

    AudioThreadGate();
    ~AudioThreadGate();
    void arm(ZEL::AudioPassPoint point = ZEL::AudioPassPoint::kUnitDecoded,
             int holdAtMostMs = kForever);
    // True once the thread is held (within kHeldWithinMs).
    bool waitHeld();
    void release();
    bool held();
    // The last hold ended by itself, after holdAtMostMs.
    bool timedOut();

private:
    static void hook(void* self, ZEL::AudioPassPoint point);
    static void clockHook(void* self, ZEL::Synchronizer::Report report);
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    ZEL::AudioPassPoint point_ = ZEL::AudioPassPoint::kUnitDecoded;
    int holdAtMostMs_ = kForever;
    bool held_ = false;
    bool timedOut_ = false;
};

}  // namespace audiotest

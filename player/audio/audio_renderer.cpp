#include "player/audio/audio_renderer.h"

#include <cmath>
#include <cstring>

#include "player/aac/aac_decode_queue.h"
#include "player/audio/audio_pass_hook.h"
#include "player/audio/audio_post_processor.h"
#include "player/audio/spatial_decoder_wrapper.h"
#include "player/media/media_packet.h"

namespace ZEL {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxOutputMode = 2;
constexpr int kMaxSampleFormat = 2;
constexpr int kLoudspeakerMode = 2;
constexpr uint8_t kMaxStreamIndex = 1;

// Observers are few (the provider and the clock); notifications copy the list to the stack.
constexpr int kObserverSnapshot = 8;

// The gain of a spatial transport played as plain sound. The spatial decode renders a transport
// at about the level of one of its channels; played as a channel bed (more than two channels),
// every channel reaches both ears and the bed is as loud as all of them together. Measured through
// the player on clips make-spac-clip writes from eight microphones (tz0 and tz1, point sources all
// round, diffuse fields), the bed was 5.1 to 11.7 dB louder, median 9.1 dB: the power sum of eight
// channels, 10 log10(8) = 9.0 dB. One or two channels are copied to the ears as they are, within
// about a decibel of the decode already.
double transportFallbackGain(int channels) {
    return channels > 2 ? 1.0 / std::sqrt(static_cast<double>(channels)) : 1.0;
}

}  // namespace

// ---- work signal ----

void AudioRendererPrivate::WorkSignal::add(int WorkSignal::*counter, int n) {
    {
        std::lock_guard<std::mutex> l(lock);
        this->*counter += n;
    }
    if (n > 0) wake.set();
}

int AudioRendererPrivate::WorkSignal::sum() {
    std::lock_guard<std::mutex> l(lock);
    return aacPackets + pendingBlocks + spatialPackets;
}

void AudioRendererPrivate::WorkSignal::clear() {
    std::lock_guard<std::mutex> l(lock);
    aacPackets = pendingBlocks = spatialPackets = 0;
}

// ---- construction ----

AudioRendererPrivate::AudioRendererPrivate(AudioRendererObserver* output)
    : allocator_(currentAllocator()), output_(output) {
    work_.wake.create(false, false);
    // Room for every call a few threads can have under way at once: the audio thread then never
    // allocates to note one.
    callsInFlight_.reserve(4 * kObserverSnapshot);
}

AudioRendererPrivate::~AudioRendererPrivate() {
    teardown();
    work_.wake.close();
}

// ---- output side ----

int AudioRendererPrivate::configure(uint8_t channels, int outputMode, int sampleFormat) {
    if (channels < 2 || channels > kMaxChannels || outputMode < 0 || outputMode > kMaxOutputMode ||
        sampleFormat < 0 || sampleFormat > kMaxSampleFormat ||
        (channels > 2 && outputMode != kLoudspeakerMode)) {
        return kRendererNotSupported;
    }
    outputMode_ = outputMode;
    sampleFormat_ = sampleFormat;
    outputChannels_ = static_cast<int16_t>(channels);
    outputConfigured_ = true;
    return 0;
}

int AudioRendererPrivate::disableOutput() {
    outputConfigured_ = false;
    return 0;
}

int AudioRendererPrivate::readCommon(uint64_t count, uint64_t* written,
                                     bool (*read)(AudioPostProcessor*, void*, uint64_t, uint64_t*),
                                     bool (*readSpatial)(VekAudioDecoder*, void*, uint64_t,
                                                         uint64_t*),
                                     void* buffer) {
    uint64_t got = 0;
    uint64_t inputSamples = 0;
    if (written) *written = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        if (!outputConfigured_ || !ready_) return kReadNotReady;
        if (postProcessor_) {
            if (read(postProcessor_, buffer, count, &got) && got > 0) {
                inputSamples = postProcessor_->toInputSamples(got);
            }
        } else if (spatialDecoder_) {
            // The decoded blocks are the output's samples: they count as they are.
            if (readSpatial(spatialDecoder_, buffer, count, &got)) inputSamples = got;
        } else {
            return kReadNotReady;
        }
    }
    if (written) *written = got;
    if (got > 0) addConsumed(inputSamples);
    work_.wake.set();
    return got > 0 ? kReadDelivered : kReadNothing;
}

int AudioRendererPrivate::readInt16(uint64_t count, int16_t* buffer, uint64_t* written) {
    return readCommon(
        count, written,
        [](AudioPostProcessor* p, void* b, uint64_t n, uint64_t* w) {
            return p->readInt16(static_cast<int16_t*>(b), n, w);
        },
        [](VekAudioDecoder* d, void* b, uint64_t n, uint64_t* w) {
            return d->readInt16(static_cast<int16_t*>(b), n, w);
        },
        buffer);
}

int AudioRendererPrivate::readFloat(uint64_t count, float* buffer, uint64_t* written) {
    return readCommon(
        count, written,
        [](AudioPostProcessor* p, void* b, uint64_t n, uint64_t* w) {
            return p->readFloat(static_cast<float*>(b), n, w);
        },
        [](VekAudioDecoder* d, void* b, uint64_t n, uint64_t* w) {
            return d->readFloat(static_cast<float*>(b), n, w);
        },
        buffer);
}

void AudioRendererPrivate::publishOutputLatency() {
    const uint64_t latency = outputLatency_.load();
    notifyAll([latency](AudioInputBufferObserver* o) { o->onOutputLatency(latency); });
}

int AudioRendererPrivate::setOutputLatency(uint64_t microseconds) {
    outputLatency_ = microseconds;
    return 0;
}

double AudioRendererPrivate::volume() {
    std::lock_guard<std::mutex> lock(volumeLock_);
    return volume_;
}

bool AudioRendererPrivate::setVolume(double v) {
    {
        std::lock_guard<std::mutex> lock(volumeLock_);
        if (v == volume_) return false;  // a NaN never compares equal: always a change
        volume_ = v;
    }
    std::lock_guard<std::mutex> lock(inputLock_);
    if (postProcessor_) postProcessor_->setGain(v * inputGain_);
    if (spatialDecoder_) spatialDecoder_->setVolume(spatialGain());
    return true;
}

bool AudioRendererPrivate::setMute(bool mute) {
    if (muted_.exchange(mute) == mute) return false;
    std::lock_guard<std::mutex> lock(inputLock_);
    if (postProcessor_) postProcessor_->setMute(mute);
    // The spatial path has no mute of its own: a muted track plays at gain 0.
    if (spatialDecoder_) spatialDecoder_->setVolume(spatialGain());
    return true;
}

double AudioRendererPrivate::spatialGain() {
    return muted_ ? 0.0 : volume();
}

void AudioRendererPrivate::setHeadOrientation(const VEK::Quaternion* orientation) {
    if (!orientation) return;
    {
        std::lock_guard<std::mutex> lock(volumeLock_);
        headOrientation_ = *orientation;
        hasHeadOrientation_ = true;
    }
    std::lock_guard<std::mutex> lock(inputLock_);
    if (postProcessor_) postProcessor_->setOrientation(orientation);
    if (spatialDecoder_) spatialDecoder_->setHeadOrientation(orientation);
}

bool AudioRendererPrivate::storedHeadOrientation(VEK::Quaternion* orientation) {
    std::lock_guard<std::mutex> lock(volumeLock_);
    *orientation = headOrientation_;
    return hasHeadOrientation_;
}

// ---- input set-up and teardown ----

bool AudioRendererPrivate::beginInput(uint8_t streamIndex) {
    if (streamIndex > kMaxStreamIndex) return false;
    if (ready_) output_->onFlush();
    teardown();
    auto* buffer = createObject<AudioSampleBuffer>(allocator_);
    auto* thread = createObject<AudioThread>(allocator_, this);
    std::lock_guard<std::mutex> lock(inputLock_);
    sampleBuffer_ = buffer;
    thread_ = thread;
    inputGain_ = 1.0;
    if (sampleBuffer_) sampleBuffer_->addObserver(this);
    setupErrorReported_ = false;
    consecutiveFailures_ = 0;
    givenUp_ = false;
    running_ = true;
    if (thread_) thread_->start();
    return true;
}

void AudioRendererPrivate::teardown() {
    running_ = false;
    work_.wake.set();
    // Joined before any lock is taken: the thread may be inside a read that takes inputLock_.
    if (thread_) thread_->stop();
    std::lock_guard<std::mutex> lock(inputLock_);
    destroyObject(allocator_, thread_);
    thread_ = nullptr;
    threadResumed_ = false;
    destroyObject(allocator_, postProcessor_);
    postProcessor_ = nullptr;
    destroyObject(allocator_, aacQueue_);
    aacQueue_ = nullptr;
    destroyObject(allocator_, spatialDecoder_);
    spatialDecoder_ = nullptr;
    destroyObject(allocator_, sampleBuffer_);
    sampleBuffer_ = nullptr;
    ready_ = false;
    metadataKnown_ = false;
    {
        std::lock_guard<std::mutex> account(accountLock_);
        consumedSinceNotify_ = 0;
        notifyPeriod_ = 0;
    }
    draining_ = false;
    leadInSamples_ = 0;
    work_.clear();
    state_ = kAudioIdle;
    inputKind_ = AudioInputKind::NONE;
}

int AudioRendererPrivate::initAac(uint8_t streamIndex, const uint8_t* config, uint64_t size) {
    if (!beginInput(streamIndex)) return kRendererNotSupported;
    uint16_t channels = 0;
    uint32_t rate = 0;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        postProcessor_ = createObject<AudioPostProcessor>(allocator_);
        if (postProcessor_) postProcessor_->startRun(run_);
        aacQueue_ = createObject<AacDecodeQueue>(allocator_);
        if (!postProcessor_ || !aacQueue_ || !sampleBuffer_ || !thread_) {
            result = 100;
        } else {
            const int configSize = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
            result = aacQueue_->open(config, configSize, &channels, &rate);
        }
        draining_ = false;
        ranDry_ = false;
        if (result == 0) {
            inputChannels_ = static_cast<int16_t>(channels);
            inputSampleRate_ = static_cast<int>(rate);
            inputKind_ = AudioInputKind::AAC;
            result = sampleBuffer_->init(channels, static_cast<int>(rate));
        }
    }
    if (result != 0) {
        // The provider does not look at this answer; the host hears of the refusal.
        setupErrorReported_ = true;
        notifyError(kRendererNotReady);
    }
    return result;
}

int AudioRendererPrivate::initSpatialTransport(uint8_t streamIndex, const uint8_t* config,
                                               uint64_t size) {
    const int result = initAac(streamIndex, config, size);
    if (result != 0) return result;
    std::lock_guard<std::mutex> lock(inputLock_);
    inputGain_ = transportFallbackGain(inputChannels_.load());
    return 0;
}

int AudioRendererPrivate::initPcm(uint8_t streamIndex, int channels, int sampleRate) {
    if (!beginInput(streamIndex)) return kRendererNotSupported;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        postProcessor_ = createObject<AudioPostProcessor>(allocator_);
        if (postProcessor_) postProcessor_->startRun(run_);
        inputChannels_ = static_cast<int16_t>(channels);
        inputSampleRate_ = sampleRate;
        draining_ = false;
        ranDry_ = false;
        if (!postProcessor_ || !sampleBuffer_ || !thread_) {
            result = 100;
        } else {
            inputKind_ = AudioInputKind::PCM;
            result = sampleBuffer_->init(channels, sampleRate);
        }
    }
    if (result != 0) {
        setupErrorReported_ = true;
        notifyError(kRendererNotReady);
    }
    return result;
}

int AudioRendererPrivate::initSpatial(uint8_t streamIndex, const uint8_t* decoderConfig,
                                      uint64_t configSize, const uint8_t* spatialConfig,
                                      uint64_t spatialConfigSize) {
    if (!beginInput(streamIndex)) return kRendererNotSupported;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        spatialDecoder_ = createObject<VekAudioDecoder>(allocator_);
        draining_ = false;
        ranDry_ = false;
        if (!spatialDecoder_ || !thread_) {
            result = kSpatialOutOfMemory;
        } else {
            uint16_t channels = 0;
            uint32_t rate = 0;
            result = spatialDecoder_->init(
                decoderConfig, configSize, spatialConfig, spatialConfigSize, &channels, &rate,
                static_cast<uint16_t>(outputChannels_.load()), sampleFormat_);
            if (result == 0) {
                inputChannels_ = static_cast<int16_t>(channels);
                inputSampleRate_ = static_cast<int>(rate);
                spatialDecoder_->setVolume(spatialGain());
                VEK::Quaternion orientation;
                if (storedHeadOrientation(&orientation)) {
                    spatialDecoder_->setHeadOrientation(&orientation);
                }
                inputKind_ = AudioInputKind::SPATIAL;
            }
        }
    }
    if (result != 0) {
        // The provider does not look at this answer; the host hears that the track is silent,
        // and the picture plays on without it.
        setupErrorReported_ = true;
        notifyError(kRendererNotSupported);
        return kRendererNotSupported;
    }
    ready_ = true;
    threadResumed_ = true;
    thread_->resume();
    output_->onOutputReady();
    return 0;
}

int AudioRendererPrivate::close() {
    teardown();
    return 0;
}

bool AudioRendererPrivate::addMetadataChange(uint8_t, const AudioMetadataMap* metadata) {
    return addMetadataChangeAt(metadata, 0);
}

bool AudioRendererPrivate::addMetadataChangeAt(const AudioMetadataMap* metadata, uint64_t timeUs) {
    // The provider's thread owns set-up and teardown, so the ring stays while this runs; the
    // ring calls onMetadataAvailable from inside, with no lock of ours held.
    if (!sampleBuffer_) return false;
    return sampleBuffer_->addMetadataChange(metadata, timeUs);
}

void AudioRendererPrivate::onMetadataAvailable() {
    // Published before anything else: the clock reads it without the input lock.
    metadataKnown_ = true;
    // A later notification while the single change point is still the only one: the chain is
    // already built from it, and rebuilding it under a running thread is not safe.
    if (ready_) return;
    const AudioInputKind kind = inputKind_.load();
    if (kind == AudioInputKind::SPATIAL) {
        ready_ = true;
        output_->onOutputReady();
        return;
    }
    if (kind == AudioInputKind::NONE || !outputConfigured_ || !postProcessor_) {
        // An input whose decoder configuration was refused was reported at its init already.
        if (!setupErrorReported_.exchange(true)) notifyError(kRendererNotReady);
        return;
    }
    int result;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        result = postProcessor_->init(sampleBuffer_->currentMetadata(), kind == AudioInputKind::PCM,
                                      outputMode_, inputChannels_, outputChannels_,
                                      inputSampleRate_, sampleFormat_);
        if (result == 0) {
            postProcessor_->setGain(volume() * inputGain_);
            postProcessor_->setMute(muted_);
            VEK::Quaternion orientation;
            if (storedHeadOrientation(&orientation)) postProcessor_->setOrientation(&orientation);
        }
    }
    if (result != 0) {
        setupErrorReported_ = true;
        notifyError(kRendererNotReady);
        return;
    }
    ready_ = true;
    threadResumed_ = true;
    thread_->resume();
    output_->onOutputReady();
}

// ---- packets, state and flush ----

int AudioRendererPrivate::pushPacket(uint8_t streamIndex, TrellanMediaPacket* packet) {
    if (!packet) return kRendererNotReady;
    if (inputKind_.load() != AudioInputKind::SPATIAL) {
        return pushData(streamIndex, packet->data(), packet->size());
    }
    if (!outputConfigured_ || !ready_) return kRendererNotReady;
    ranDry_ = false;
    streamIndex_ = streamIndex;
    // The packet carries its metadata samples with it (its stream's metadata queue).
    if (spatialDecoder_->pushPacket(packet) != 0) return kRendererFull;
    work_.add(&WorkSignal::spatialPackets, 1);
    return 0;
}

int AudioRendererPrivate::pushData(uint8_t streamIndex, const uint8_t* data, uint64_t size) {
    if (!outputConfigured_ || !ready_) return kRendererNotReady;
    ranDry_ = false;
    streamIndex_ = streamIndex;
    switch (inputKind_.load()) {
        case AudioInputKind::AAC:
            if (aacQueue_->push(data, size, run_.load()) != 0) return kRendererFull;
            work_.add(&WorkSignal::aacPackets, 1);
            return 0;
        case AudioInputKind::PCM: {
            const uint64_t n = size / 2;
            if (n > 0 && !data) return kRendererFull;
            // Only the part after the lead-in is written; the packet still goes through whole
            // or not at all.
            const uint64_t leadIn = leadInSamples_.load() < n ? leadInSamples_.load() : n;
            // The packet's bytes need not be aligned for int16: the ring copies bytes.
            if (!sampleBuffer_->write(reinterpret_cast<const int16_t*>(data + 2 * leadIn),
                                      n - leadIn, 0)) {
                return kRendererFull;
            }
            leadInSamples_ -= leadIn;
            {
                std::lock_guard<std::mutex> account(accountLock_);
                if (notifyPeriod_ == 0) notifyPeriod_ = n;
            }
            addConsumed(leadIn);
            work_.add(&WorkSignal::pendingBlocks, 1);
            return 0;
        }
        default:
            return kRendererNotReady;
    }
}

void AudioRendererPrivate::setState(int newState) {
    const int current = state_.load();
    if (newState == current) return;
    if (newState == kAudioDraining && current == kAudioRunning) {
        draining_ = true;
        return;
    }
    // Nothing waits for the audio thread to acknowledge: a pass under way may finish its step,
    // and what it hands on is either of the run still playing or dropped as of an ended one.
    state_ = newState;
    if (newState == kAudioStopped) output_->onStopped();
    work_.wake.set();
}

int AudioRendererPrivate::state() {
    const int s = state_.load();
    if (s == kAudioRunning && draining_) return kAudioDraining;
    return s;
}

int AudioRendererPrivate::flush() {
    if (!outputConfigured_ || !ready_) return kRendererFlushNotReady;
    uint64_t reports;
    {
        // A drain that ends meanwhile stops its own run's output, before this flush: never the
        // new run's.
        std::lock_guard<std::mutex> run(runLock_);
        {
            // The parts are locked each on their own; the audio thread may be in any of them.
            std::lock_guard<std::mutex> lock(inputLock_);
            reports = flushParts();
        }
        output_->onFlush();
    }
    // The flush's consumption reports go out on the caller's thread, with no lock of ours held.
    notifyConsumed(reports);
    return 0;
}

bool AudioRendererPrivate::skipLeadIn(uint64_t microseconds) {
    const AudioInputKind kind = inputKind_.load();
    if (kind != AudioInputKind::AAC && kind != AudioInputKind::PCM) return false;
    const uint64_t rate = static_cast<uint64_t>(inputSampleRate_.load());
    const uint64_t channels = static_cast<uint64_t>(inputChannels_.load());
    // Rounded to the nearest frame: the provider's times are whole microseconds.
    const uint64_t frames = (microseconds * rate + 500000) / 1000000;
    leadInSamples_ = frames * channels;
    return true;
}

uint64_t AudioRendererPrivate::takeLeadIn(uint64_t n) {
    const uint64_t left = leadInSamples_.load();
    const uint64_t taken = left < n ? left : n;
    leadInSamples_ = left - taken;
    return taken;
}

void AudioRendererPrivate::addObserver(AudioInputBufferObserver* observer) {
    std::lock_guard<std::mutex> lock(observerLock_);
    inputObservers_.push_back(observer);
}

void AudioRendererPrivate::removeObserver(AudioInputBufferObserver* observer) {
    std::unique_lock<std::mutex> lock(observerLock_);
    for (auto it = inputObservers_.begin(); it != inputObservers_.end(); ++it) {
        if (*it == observer) {
            inputObservers_.erase(it);
            break;
        }
    }
    // From here no call to it starts (a notification looks the observer up again before each
    // call). One that started before may still run on another thread, and the caller is usually
    // about to destroy the observer: wait for it to return, with no lock held (the wait lets
    // observerLock_ go). A call on this thread is the caller itself, removing the observer from
    // inside one of its reports: it returns once this does.
    const uint32_t self = Thread::currentThreadId();
    observerCallEnded_.wait(lock, [&] {
        for (const ObserverCall& c : callsInFlight_) {
            if (c.observer == observer && c.thread != self) return false;
        }
        return true;
    });
}

bool AudioRendererPrivate::isReady() {
    return ready_ && outputConfigured_ && !ranDry_;
}

bool AudioRendererPrivate::hasMetadata() {
    // A spatial track's directions travel with its packets, not as channel records: set up,
    // it has all it needs, and its sound drives the playback clock as any other input's does.
    if (inputKind_.load() == AudioInputKind::SPATIAL) return ready_.load();
    // The flag the ring's first change point set, not the ring itself: the clock asks this under
    // the provider's state lock, and the audio thread holds the input lock while it hands decoded
    // sound over, for as long as a busy machine keeps it from running.
    return metadataKnown_.load();
}

bool AudioRendererPrivate::hasInput() {
    if (!outputConfigured_) return false;
    std::lock_guard<std::mutex> lock(inputLock_);
    return sampleBuffer_ && sampleBuffer_->hasObservers();
}

int64_t AudioRendererPrivate::outputPosition() {
    return output_->playbackPosition();
}

bool AudioRendererPrivate::soundStillPlaying() {
    if (!ready_) return false;
    return state_.load() == kAudioRunning || output_->isPlayingOut();
}

int AudioRendererPrivate::pendingWork() {
    return work_.sum();
}

// ---- observers ----

template <typename Call>
void AudioRendererPrivate::notifyAll(Call call) {
    AudioInputBufferObserver* list[kObserverSnapshot];
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(observerLock_);
        for (auto* o : inputObservers_) {
            if (n < kObserverSnapshot) list[n++] = o;
        }
    }
    const uint32_t self = Thread::currentThreadId();
    for (int i = 0; i < n; ++i) {
        {
            // An observer removed since the copy was taken is not called: its remover may have
            // returned already and freed it.
            std::lock_guard<std::mutex> lock(observerLock_);
            bool listed = false;
            for (auto* o : inputObservers_) listed |= o == list[i];
            if (!listed) continue;
            callsInFlight_.push_back({self, list[i]});
        }
        call(list[i]);
        {
            std::lock_guard<std::mutex> lock(observerLock_);
            for (auto it = callsInFlight_.begin(); it != callsInFlight_.end(); ++it) {
                if (it->thread == self && it->observer == list[i]) {
                    callsInFlight_.erase(it);
                    break;
                }
            }
        }
        observerCallEnded_.notify_all();
    }
}

void AudioRendererPrivate::notifyError(int code) {
    notifyAll([code](AudioInputBufferObserver* o) { o->onError(code); });
}

void AudioRendererPrivate::notifyConsumed(uint64_t times) {
    if (times == 0) return;
    const uint8_t index = streamIndex_.load();
    notifyAll([times, index](AudioInputBufferObserver* o) {
        for (uint64_t t = 0; t < times; ++t) o->onSamplesConsumed(index);
    });
}

void AudioRendererPrivate::notifyGivenUp() {
    const uint8_t index = streamIndex_.load();
    notifyAll([index](AudioInputBufferObserver* o) { o->onInputGivenUp(index); });
}

void AudioRendererPrivate::notifyUnderrun() {
    const uint8_t index = streamIndex_.load();
    notifyAll([index](AudioInputBufferObserver* o) { o->onBufferUnderrun(index); });
}

uint64_t AudioRendererPrivate::consumedReports(uint64_t n) {
    if (n == 0) return 0;
    {
        std::lock_guard<std::mutex> lock(observerLock_);
        if (inputObservers_.empty()) return 0;
    }
    std::lock_guard<std::mutex> lock(accountLock_);
    consumedSinceNotify_ += n;
    // Before the period is known (no frame decoded yet) the samples are kept and reported
    // once it is.
    if (notifyPeriod_ == 0) return 0;
    const uint64_t times = consumedSinceNotify_ / notifyPeriod_;
    consumedSinceNotify_ -= times * notifyPeriod_;
    return times;
}

void AudioRendererPrivate::addConsumed(uint64_t n) {
    notifyConsumed(consumedReports(n));
}

// ---- the audio thread ----

void AudioRendererPrivate::threadLoop() {
    int waitMs = kStartWaitMs;
    bool idle = true;
    while (running_) {
        if (idle || state_ != kAudioRunning) work_.wake.wait(waitMs);
        if (!running_) break;
        if (state_ != kAudioRunning) {
            waitMs = kSuspendedWaitMs;
            continue;
        }
        waitMs = kRunningWaitMs;
        idle = true;
        if (ready_ && outputConfigured_) {
            const AudioInputKind kind = inputKind_.load();
            if (kind == AudioInputKind::SPATIAL) {
                if (spatialDecoder_->decodedBlockCount() >= kSpatialReadyBlocks) {
                    output_->onSamplesAvailable();
                } else {
                    if (spatialStep()) idle = false;
                }
            } else {
                postProcessorPass(kind, &idle);
            }
        }
        if (work_.sum() <= 0) idle = true;
    }
}

void AudioRendererPrivate::postProcessorPass(AudioInputKind kind, bool* idle) {
    if (sampleBuffer_->hasData() && postProcessor_->filledCount() < kReadyBlocks) {
        blockStep();
        *idle = false;
        return;
    }
    if (kind == AudioInputKind::AAC && givenUp_) {
        // Nothing more is decoded; the owner closes the input.
    } else if (kind == AudioInputKind::AAC) {
        if (aacQueue_->hasPackets()) {
            uint64_t period;
            {
                std::lock_guard<std::mutex> lock(accountLock_);
                period = notifyPeriod_;
            }
            if (sampleBuffer_->hasRoomFor(period)) {
                decodeStep();
                *idle = false;
            }
        } else if (!sampleBuffer_->hasData()) {
            dryStep();
        }
    } else if (kind == AudioInputKind::PCM && !sampleBuffer_->hasData()) {
        // Raw PCM reaches its end like AAC: a drain completes, else the provider hears that
        // the input ran dry.
        dryStep();
    }
    if (state_ != kAudioStopped && postProcessor_->filledCount() >= kReadyBlocks) {
        output_->onSamplesAvailable();
    }
}

bool AudioRendererPrivate::spatialStep() {
    if (!spatialDecoder_->hasPackets()) {
        dryStep();
        return false;
    }
    int count = 0;
    const int status = spatialDecoder_->decodeNext(&count);
    if (status == kSpatialNothingQueued) return false;
    work_.add(&WorkSignal::spatialPackets, -1);
    if (status == kSpatialRunEnded) {
        dropStaleUnit();
        return false;
    }
    if (status != 0) {
        // Reported once per run of failures; a unit that failed still queued its silence.
        if (++consecutiveFailures_ == 1) notifyError(status);
    } else {
        consecutiveFailures_ = 0;
    }
    if (count <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(accountLock_);
        if (notifyPeriod_ == 0) notifyPeriod_ = static_cast<uint64_t>(count);
    }
    output_->onSamplesAvailable();
    return true;
}

void AudioRendererPrivate::decodeStep() {
    work_.add(&WorkSignal::aacPackets, -1);
    int count = 0;
    int status = 0;
    uint64_t run = 0;
    const int16_t* pcm = aacQueue_->decodeNext(&count, &status, &run);
    if (status == kAacQueueEmpty) return;
    audioPassReached(AudioPassPoint::kUnitDecoded);
    const uint64_t samples = count > 0 ? uint64_t(count) : 0;
    const bool failed = status != 0 || !pcm;
    if (!writeDecoded(run, failed ? nullptr : pcm, samples)) {
        dropStaleUnit();
        return;
    }
    if (failed) {
        // A track whose configuration does not match its frames fails on every packet: its
        // run of failures is reported once, and after a bounded number the track is given up
        // rather than holding the clock (and the picture) still for ever.
        if (++consecutiveFailures_ == 1) notifyError(status != 0 ? status : kAacQueueUnspecified);
        if (consecutiveFailures_ >= kMaxConsecutiveDecodeFailures && !givenUp_.exchange(true)) {
            notifyGivenUp();
        }
    } else {
        consecutiveFailures_ = 0;
    }
}

bool AudioRendererPrivate::writeDecoded(uint64_t run, const int16_t* pcm, uint64_t samples) {
    uint64_t leadIn;
    {
        // Against a flush on another thread: the unit's run still plays, or nothing is written.
        std::lock_guard<std::mutex> lock(inputLock_);
        if (run != run_.load()) {
            // Its overlap is of the old position too: the next unit must not begin with it.
            aacQueue_->forgetDecodedFrames();
            return false;
        }
        leadIn = takeLeadIn(samples);
        audioPassReached(AudioPassPoint::kUnitHandedOver);
        if (pcm) {
            sampleBuffer_->write(pcm + leadIn, samples - leadIn, 0);
        } else {
            // A frame that failed: a frame's worth of silence keeps the timeline.
            sampleBuffer_->writeSilence(samples - leadIn, 0);
        }
    }
    if (pcm) {
        std::lock_guard<std::mutex> lock(accountLock_);
        if (notifyPeriod_ == 0) notifyPeriod_ = samples;
    }
    // Cut, not played: counted as played, so that the provider's count of packets in flight
    // comes back down.
    addConsumed(leadIn);
    // A frame makes two blocks; what the lead-in cut makes none.
    const int blocks =
        samples == 0 || leadIn == 0 ? 2 : int((2 * (samples - leadIn) + samples - 1) / samples);
    work_.add(&WorkSignal::pendingBlocks, blocks);
    return true;
}

void AudioRendererPrivate::dropStaleUnit() {
    notifyConsumed(1);
}

void AudioRendererPrivate::blockStep() {
    uint64_t capacity = 0;
    int16_t* staging = postProcessor_->inputBuffer(&capacity);
    uint64_t got = 0;
    uint64_t run;
    int r;
    {
        // The samples read belong to this run: a flush on another thread drains the ring under
        // the same lock.
        std::lock_guard<std::mutex> lock(inputLock_);
        run = run_.load();
        r = staging ? sampleBuffer_->read(capacity, staging, &got, 0) : kSampleReadShort;
    }
    if (r == kSampleReadCrossedChange) applyMetadata();
    if (got == 0) {
        dryStep();
        return;
    }
    postProcessor_->process(got, run);
    work_.add(&WorkSignal::pendingBlocks, -1);
    output_->onSamplesAvailable();
}

void AudioRendererPrivate::applyMetadata() {
    postProcessor_->setMetadata(sampleBuffer_->currentMetadata());
}

void AudioRendererPrivate::dryStep() {
    const uint64_t run = run_.load();
    const bool outputWaiting = (postProcessor_ && postProcessor_->filledCount() > 0) ||
                               (spatialDecoder_ && spatialDecoder_->decodedBlockCount() > 0);
    if (draining_ && outputWaiting) {
        // The end of the stream is still waiting for the output: a drain completes once the
        // output has taken the last block, not while the clip's last 85 ms are still here.
        output_->onSamplesAvailable();
        return;
    }
    if (draining_) {
        finishDrain(run);
        return;
    }
    notifyUnderrun();
}

void AudioRendererPrivate::finishDrain(uint64_t run) {
    // Against a flush (a seek) on another thread since this step began: the drain ended with its
    // run, and the new run, perhaps running already, must neither stop nor find its output
    // stopped. The output is told outside inputLock_: a host output may read the renderer while
    // it holds the lock its onStopped takes.
    std::lock_guard<std::mutex> runGuard(runLock_);
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        if (run != run_.load() || !draining_) return;
        int expected = kAudioRunning;
        if (!state_.compare_exchange_strong(expected, kAudioStopped)) return;
        draining_ = false;
        ranDry_ = true;
    }
    audioPassReached(AudioPassPoint::kDrainEnding);
    output_->onStopped();
}

uint64_t AudioRendererPrivate::flushParts() {
    const AudioInputKind kind = inputKind_.load();
    uint64_t reports = 0;
    bool crossed = false;
    // Ends the run: whatever the audio thread is holding now is dropped where it would be
    // handed on.
    run_ = run_.load() + 1;
    if (kind == AudioInputKind::AAC && aacQueue_) reports += aacQueue_->flush();
    if (sampleBuffer_ && sampleBuffer_->isInitialised()) {
        uint64_t drained = 0;
        crossed = sampleBuffer_->drainAll(&drained) == kSampleReadCrossedChange;
        reports += consumedReports(drained);
    }
    if (postProcessor_) {
        reports +=
            consumedReports(postProcessor_->toInputSamples(postProcessor_->bufferedSamples()));
        postProcessor_->startRun(run_.load());
        if (crossed) postProcessor_->setMetadata(sampleBuffer_->currentMetadata());
    }
    if (spatialDecoder_) {
        reports += consumedReports(spatialDecoder_->availableSamples());
        // One report per dropped unit, as if each had been played.
        reports += spatialDecoder_->flush();
    }
    work_.clear();
    leadInSamples_ = 0;
    // A drain waits for the end of what was pushed; a flush throws that away, and what is
    // pushed next (after a seek) is not the end of anything. Left set, the drain would end the
    // next run the first time its input ran dry for a moment: silence until a seek.
    draining_ = false;
    // Running dry was the end of the run just ended; the next one has not begun. Left set, a run
    // with nothing pushed before it plays (a sound that starts later than the run) found the
    // input not ready and was never let start.
    ranDry_ = false;
    return reports;
}

}  // namespace ZEL

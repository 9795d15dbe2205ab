#include "player/audio/audio_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "player/aac/aac_decode_queue.h"
#include "player/audio/audio_pass_hook.h"
#include "player/audio/audio_post_processor.h"
#include "player/audio/spatial_decoder_wrapper.h"
#include "player/base/thread.h"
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

// The input whose audio thread this is (null on every other thread): a read made by the
// player's own output pumping on that thread reads that input's parts with no input lock, as they
// are freed only once the thread has ended; and a retired input's thread reports to nobody.
thread_local void* tAudioInput = nullptr;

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

// ---- inputs ----

// One input: its parts, its "AudioRenderer" thread and what that thread keeps of its own (see
// Inputs in the header). The parts are set up on the provider's thread before the thread is
// resumed; from then on the thread works on them, and the provider's thread and the output's
// reader reach them as the header says.
struct AudioRendererPrivate::Input {
    class AudioThread : public Thread {
    public:
        explicit AudioThread(Input* input) : Thread("AudioRenderer"), input_(input) {}
        ~AudioThread() override { stop(); }

    protected:
        void run() override { input_->owner->threadLoop(*input_); }

    private:
        Input* input_;
    };

    explicit Input(AudioRendererPrivate* renderer) : owner(renderer), thread(this) {
        work.wake.create(false, false);
    }
    ~Input() { work.wake.close(); }

    // The thread has ended, or was never let go and never will be (a retired input's).
    bool threadEnded() const {
        const ThreadState s = thread.state();
        return s == FINISHED || s == CREATED || s == NONE;
    }

    AudioRendererPrivate* const owner;
    AudioPostProcessor* postProcessor = nullptr;
    AudioSampleBuffer* sampleBuffer = nullptr;
    AacDecodeQueue* aacQueue = nullptr;
    VekAudioDecoder* spatialDecoder = nullptr;
    std::atomic<AudioInputKind> kind{AudioInputKind::NONE};
    // The input's own gain under the volume: 1, or a spatial transport's downmix gain. Set while
    // the input is set up (inputLock_), before its thread is resumed.
    double gain = 1.0;
    WorkSignal work;
    // Cleared when the input is retired: its thread leaves its loop at its next look.
    std::atomic<bool> running{true};
    // Set when the input is retired: no report of its thread starts after that (notifyAll), and
    // none of its output notes is delivered.
    std::atomic<bool> retired{false};
    bool threadStarted = false;
    // Its output notes (see Output events in the header), posted by any thread and delivered in
    // order by whichever holds the delivery: this input's own thread, or a caller of the
    // renderer for this input. Only ever try-locked.
    RequestMailbox notes;
    std::mutex noteDelivery;
    // The run whose drain ended last (its note is delivered only while that run stands stopped).
    std::atomic<uint64_t> drainEndedRun{0};
    // Callers that hold the input to tell the output something for it (holdCurrentInput): it is
    // not freed while any does.
    std::atomic<int> holders{0};
    // The audio thread's own: the settings it applied last, the AAC frames that failed to decode
    // since the last good one, and whether it gave its track up (once per input).
    uint64_t appliedSettings = 0;
    int consecutiveFailures = 0;
    std::atomic<bool> givenUp{false};
    // Consumed samples not yet reported, and the samples of one report (0 until the first unit
    // was decoded).
    std::mutex accountLock;
    uint64_t notifyPeriod = 0;         // accountLock
    uint64_t consumedSinceNotify = 0;  // accountLock
    Input* nextRetired = nullptr;      // the renderer's retiredLock_
    AudioThread thread;
};

// ---- construction ----

AudioRendererPrivate::AudioRendererPrivate(AudioRendererObserver* output)
    : allocator_(currentAllocator()), output_(output) {}

AudioRendererPrivate::~AudioRendererPrivate() {
    teardown();
    // At the latest here: a thread still held somewhere in its pass is let run to its end.
    freeRetiredInputs(true);
}

AudioRendererPrivate::Input* AudioRendererPrivate::callersInput() const {
    auto* in = static_cast<Input*>(tAudioInput);
    return in && in->owner == this ? in : nullptr;
}

void AudioRendererPrivate::wakeAudioThread() {
    std::lock_guard<std::mutex> lock(wakeLock_);
    if (input_) input_->work.wake.set();
}

AudioRendererPrivate::Input* AudioRendererPrivate::holdCurrentInput() {
    // Under the wake lock, which the provider's thread takes to retire the input: once held, it
    // is freed only after it is let go, however soon it is retired.
    std::lock_guard<std::mutex> lock(wakeLock_);
    if (input_) input_->holders.fetch_add(1);
    return input_;
}

void AudioRendererPrivate::letGoOfInput(Input* in) {
    if (in) in->holders.fetch_sub(1);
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
    uint64_t reports = 0;
    if (written) *written = 0;
    {
        // The player's own output pumps on the audio thread, which reads its own input (a
        // retired one's parts have ended their run and deliver nothing); any other reader takes
        // the current input under the input lock.
        Input* in = callersInput();
        std::unique_lock<std::mutex> lock(inputLock_, std::defer_lock);
        if (!in) {
            lock.lock();
            in = input_;
        }
        if (!outputConfigured_ || !ready_ || !in) return kReadNotReady;
        uint64_t inputSamples = 0;
        if (in->postProcessor) {
            if (read(in->postProcessor, buffer, count, &got) && got > 0) {
                inputSamples = in->postProcessor->toInputSamples(got);
            }
        } else if (in->spatialDecoder) {
            // The decoded blocks are the output's samples: they count as they are.
            if (readSpatial(in->spatialDecoder, buffer, count, &got)) inputSamples = got;
        } else {
            return kReadNotReady;
        }
        // Counted while the input is sure to be alive (a host's reader holds the input lock).
        if (got > 0) reports = consumedReports(*in, inputSamples);
        in->work.wake.set();
    }
    if (written) *written = got;
    notifyConsumed(reports);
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
    return volume_.load();
}

// Host threads. The settings are published here and handed to the input's parts by the audio
// thread at its next pass (applySettings): the parts are the audio thread's, and waiting here for
// a thread that a busy machine holds up would hold the host's frame (the head turns every frame).
bool AudioRendererPrivate::setVolume(double v) {
    double old = volume_.load();
    do {
        if (v == old) return false;  // a NaN never compares equal: always a change
    } while (!volume_.compare_exchange_weak(old, v));
    settingsChanged();
    return true;
}

bool AudioRendererPrivate::setMute(bool mute) {
    if (muted_.exchange(mute) == mute) return false;
    settingsChanged();
    return true;
}

double AudioRendererPrivate::spatialGain() {
    return muted_ ? 0.0 : volume();
}

void AudioRendererPrivate::setHeadOrientation(const VEK::Quaternion* orientation) {
    if (!orientation) return;
    {
        // Writers wait only for each other (host threads); the reader retries instead.
        std::lock_guard<std::mutex> lock(orientationWriteLock_);
        orientationSequence_.fetch_add(1);  // odd: a write is under way
        orientation_[0] = orientation->x;
        orientation_[1] = orientation->y;
        orientation_[2] = orientation->z;
        orientation_[3] = orientation->w;
        orientationSequence_.fetch_add(1);
        hasHeadOrientation_ = true;
    }
    settingsChanged();
}

bool AudioRendererPrivate::storedHeadOrientation(VEK::Quaternion* orientation) {
    if (!hasHeadOrientation_.load()) return false;
    for (;;) {
        const uint32_t before = orientationSequence_.load();
        if (before & 1u) {
            // A writer is between its two steps: it does not wait for anything.
            std::this_thread::yield();
            continue;
        }
        orientation->x = orientation_[0].load();
        orientation->y = orientation_[1].load();
        orientation->z = orientation_[2].load();
        orientation->w = orientation_[3].load();
        if (orientationSequence_.load() == before) return true;
    }
}

void AudioRendererPrivate::settingsChanged() {
    settingsVersion_.fetch_add(1);
    wakeAudioThread();
}

void AudioRendererPrivate::applySettings(Input& in) {
    const uint64_t version = settingsVersion_.load();
    if (version == in.appliedSettings) return;
    in.appliedSettings = version;
    VEK::Quaternion orientation;
    const bool turned = storedHeadOrientation(&orientation);
    if (in.postProcessor) {
        in.postProcessor->setGain(volume() * in.gain);
        in.postProcessor->setMute(muted_);
        if (turned) in.postProcessor->setOrientation(&orientation);
    }
    if (in.spatialDecoder) {
        // The spatial path has no mute of its own: a muted track plays at gain 0.
        in.spatialDecoder->setVolume(spatialGain());
        if (turned) in.spatialDecoder->setHeadOrientation(&orientation);
    }
}

// ---- input set-up and teardown ----

bool AudioRendererPrivate::beginInput(uint8_t streamIndex) {
    if (streamIndex > kMaxStreamIndex) return false;
    const bool wasReady = ready_;
    teardown();
    const bool flushOutput = flushOwed_.exchange(false) || wasReady;
    Input* in = createObject<Input>(allocator_, this);
    if (in) {
        in->sampleBuffer = createObject<AudioSampleBuffer>(allocator_);
        if (in->sampleBuffer) in->sampleBuffer->addObserver(this);
        // Waits to be resumed: the thread hands the settings over at its first pass.
        in->threadStarted = in->thread.start();
    }
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        std::lock_guard<std::mutex> wake(wakeLock_);
        input_ = in;
    }
    setupErrorReported_ = false;
    // The output held the sound of the input before: it goes before anything of this one's. Told
    // for this input: what the retired one's thread was left to tell reaches nobody.
    if (flushOutput) {
        if (in) {
            tellOutput(*in, kNoteFlush);
        } else {
            output_->onFlush();
        }
    }
    return true;
}

void AudioRendererPrivate::teardown() {
    // The provider's thread alone replaces the input: read here freely.
    Input* old = input_;
    // What was told the output for it and not delivered yet goes out now, unless its delivery is
    // held (by its thread, which a busy machine can stop there): then it reaches nobody.
    if (old) deliverOutputNotes(*old);
    {
        // Against a host output's read and a flush on another thread, which reach the input
        // under this lock; never against the old input's thread, which takes no lock of ours.
        std::lock_guard<std::mutex> lock(inputLock_);
        if (old) {
            // The observers may be the next file's by now (its provider registers them before it
            // sets the input up): nothing the old thread reports may reach them, nor anything
            // it was left to tell the output, which the next input's set-up may have told already.
            old->retired = true;
            old->running = false;
            // A flush its delivery has not come to: owed to the output before the next input's
            // sound (a host's output still holds the old sound), told by the next input's set-up.
            if (old->notes.withdraw(kNoteFlush)) flushOwed_ = true;
            // Ends its run: a unit, block or read its thread still holds (a busy machine can stop
            // it anywhere in its pass for seconds) is dropped where it would be handed on, and
            // none of it reaches the output. Its reports are nobody's any more. Nothing is set up
            // for the run this begins, which never plays.
            flushParts(*old, true);
            std::lock_guard<std::mutex> wake(wakeLock_);
            input_ = nullptr;
        }
        ready_ = false;
        metadataKnown_ = false;
    }
    if (old) {
        old->work.wake.set();
        std::lock_guard<std::mutex> lock(retiredLock_);
        old->nextRetired = retired_;
        retired_ = old;
    }
    leadIn_ = 0;
    storeState(kAudioIdle, kDrainingBit);
    inputKind_ = AudioInputKind::NONE;
    freeRetiredInputs(false);
}

int AudioRendererPrivate::freeRetiredInputs(bool waitForAll) {
    Input* ended = nullptr;
    int left = 0;
    {
        std::lock_guard<std::mutex> lock(retiredLock_);
        Input** link = &retired_;
        while (Input* in = *link) {
            if (waitForAll || (in->threadEnded() && in->holders.load() == 0)) {
                *link = in->nextRetired;
                in->nextRetired = ended;
                ended = in;
            } else {
                link = &in->nextRetired;
                ++left;
            }
        }
    }
    // Joined and freed with no lock held: the join of an ended thread returns at once, and only
    // the destructor joins one that still runs.
    while (ended) {
        Input* next = ended->nextRetired;
        freeInput(ended);
        ended = next;
    }
    return left;
}

int AudioRendererPrivate::retiredInputsLeft() {
    return freeRetiredInputs(false);
}

AudioRendererPrivate::RetiredInputs AudioRendererPrivate::retiredInputs() {
    RetiredInputs count;
    std::lock_guard<std::mutex> lock(retiredLock_);
    for (const Input* in = retired_; in; in = in->nextRetired) {
        ++count.held;
        if (!in->threadEnded()) ++count.running;
        if ((in->postProcessor && in->postProcessor->hasChainWaiting()) ||
            (in->spatialDecoder && in->spatialDecoder->hasDecodersWaiting())) {
            ++count.setUpsWaiting;
        }
    }
    return count;
}

void AudioRendererPrivate::freeInput(Input* in) {
    // The thread first: nothing it uses is freed before it has ended.
    in->thread.stop();
    destroyObject(allocator_, in->postProcessor);
    destroyObject(allocator_, in->aacQueue);
    destroyObject(allocator_, in->spatialDecoder);
    destroyObject(allocator_, in->sampleBuffer);
    destroyObject(allocator_, in);
}

int AudioRendererPrivate::initAac(uint8_t streamIndex, const uint8_t* config, uint64_t size) {
    if (!beginInput(streamIndex)) return kRendererNotSupported;
    uint16_t channels = 0;
    uint32_t rate = 0;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        Input* in = input_;
        if (in) {
            in->postProcessor = createObject<AudioPostProcessor>(allocator_);
            if (in->postProcessor) in->postProcessor->startRun(currentRun());
            in->aacQueue = createObject<AacDecodeQueue>(allocator_);
        }
        if (!in || !in->postProcessor || !in->aacQueue || !in->sampleBuffer || !in->threadStarted) {
            result = 100;
        } else {
            const int configSize = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
            result = in->aacQueue->open(config, configSize, &channels, &rate);
        }
        control_.fetch_and(~(kDrainingBit | kRanDryBit));
        if (result == 0) {
            inputChannels_ = static_cast<int16_t>(channels);
            inputSampleRate_ = static_cast<int>(rate);
            inputKind_ = AudioInputKind::AAC;
            in->kind = AudioInputKind::AAC;
            result = in->sampleBuffer->init(channels, static_cast<int>(rate));
            uint64_t none = 0;
            in->sampleBuffer->startRun(currentRun(), &none);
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
    if (input_) input_->gain = transportFallbackGain(inputChannels_.load());
    return 0;
}

int AudioRendererPrivate::initPcm(uint8_t streamIndex, int channels, int sampleRate) {
    if (!beginInput(streamIndex)) return kRendererNotSupported;
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        Input* in = input_;
        if (in) {
            in->postProcessor = createObject<AudioPostProcessor>(allocator_);
            if (in->postProcessor) in->postProcessor->startRun(currentRun());
        }
        inputChannels_ = static_cast<int16_t>(channels);
        inputSampleRate_ = sampleRate;
        control_.fetch_and(~(kDrainingBit | kRanDryBit));
        if (!in || !in->postProcessor || !in->sampleBuffer || !in->threadStarted) {
            result = 100;
        } else {
            inputKind_ = AudioInputKind::PCM;
            in->kind = AudioInputKind::PCM;
            result = in->sampleBuffer->init(channels, sampleRate);
            uint64_t none = 0;
            in->sampleBuffer->startRun(currentRun(), &none);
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
    Input* in;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        in = input_;
        if (in) in->spatialDecoder = createObject<VekAudioDecoder>(allocator_);
        control_.fetch_and(~(kDrainingBit | kRanDryBit));
        if (!in || !in->spatialDecoder || !in->threadStarted) {
            result = kSpatialOutOfMemory;
        } else {
            uint16_t channels = 0;
            uint32_t rate = 0;
            result = in->spatialDecoder->init(
                decoderConfig, configSize, spatialConfig, spatialConfigSize, &channels, &rate,
                static_cast<uint16_t>(outputChannels_.load()), sampleFormat_);
            if (result == 0) {
                inputChannels_ = static_cast<int16_t>(channels);
                inputSampleRate_ = static_cast<int>(rate);
                in->spatialDecoder->setVolume(spatialGain());
                VEK::Quaternion orientation;
                if (storedHeadOrientation(&orientation)) {
                    in->spatialDecoder->setHeadOrientation(&orientation);
                }
                inputKind_ = AudioInputKind::SPATIAL;
                in->kind = AudioInputKind::SPATIAL;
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
    in->thread.resume();
    tellOutput(*in, kNoteReady);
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
    if (!input_ || !input_->sampleBuffer) return false;
    return input_->sampleBuffer->addMetadataChange(metadata, timeUs);
}

void AudioRendererPrivate::onMetadataAvailable() {
    // Published before anything else: the clock reads it without the input lock.
    metadataKnown_ = true;
    // A later notification while the single change point is still the only one: the chain is
    // already built from it, and rebuilding it under a running thread is not safe.
    if (ready_) return;
    const AudioInputKind kind = inputKind_.load();
    // Called by the current input's ring, on the provider's thread, which alone replaces it.
    Input* in = input_;
    if (kind == AudioInputKind::SPATIAL) {
        ready_ = true;
        if (in) tellOutput(*in, kNoteReady);
        return;
    }
    if (kind == AudioInputKind::NONE || !outputConfigured_ || !in || !in->postProcessor) {
        // An input whose decoder configuration was refused was reported at its init already.
        if (!setupErrorReported_.exchange(true)) notifyError(kRendererNotReady);
        return;
    }
    int result;
    {
        std::lock_guard<std::mutex> lock(inputLock_);
        AudioPostProcessor* p = in->postProcessor;
        result =
            p->init(in->sampleBuffer->currentMetadata(), kind == AudioInputKind::PCM, outputMode_,
                    inputChannels_, outputChannels_, inputSampleRate_, sampleFormat_);
        if (result == 0) {
            p->setGain(volume() * in->gain);
            p->setMute(muted_);
            VEK::Quaternion orientation;
            if (storedHeadOrientation(&orientation)) p->setOrientation(&orientation);
        }
    }
    if (result != 0) {
        setupErrorReported_ = true;
        notifyError(kRendererNotReady);
        return;
    }
    ready_ = true;
    in->thread.resume();
    tellOutput(*in, kNoteReady);
}

// ---- packets, state and flush ----

int AudioRendererPrivate::pushPacket(uint8_t streamIndex, TrellanMediaPacket* packet) {
    if (!packet) return kRendererNotReady;
    if (inputKind_.load() != AudioInputKind::SPATIAL) {
        if (packet->isLost()) {
            return pushUnit(streamIndex, nullptr, 0, lostUnitSamples(packet->durationUs()));
        }
        return pushData(streamIndex, packet->data(), packet->size());
    }
    Input* in = input_;
    if (!outputConfigured_ || !ready_ || !in || !in->spatialDecoder) return kRendererNotReady;
    control_.fetch_and(~kRanDryBit);
    streamIndex_ = streamIndex;
    // The packet carries its metadata samples with it (its stream's metadata queue).
    if (in->spatialDecoder->pushPacket(packet) != 0) return kRendererFull;
    in->work.add(&WorkSignal::spatialPackets, 1);
    return 0;
}

int AudioRendererPrivate::pushData(uint8_t streamIndex, const uint8_t* data, uint64_t size) {
    return pushUnit(streamIndex, data, size, 0);
}

uint64_t AudioRendererPrivate::lostUnitSamples(int64_t durationUs) const {
    const uint64_t channels = inputChannels_.load() > 0 ? uint64_t(inputChannels_.load()) : 1;
    const uint64_t rate = inputSampleRate_.load() > 0 ? uint64_t(inputSampleRate_.load()) : 0;
    // A second at most: a unit's duration comes from the file, and the ring must take it.
    const uint64_t us = durationUs <= 0 ? 0 : std::min<uint64_t>(uint64_t(durationUs), 1000000);
    const uint64_t frames = (us * rate + 500000) / 1000000;
    return std::max<uint64_t>(frames, 1) * channels;
}

int AudioRendererPrivate::pushUnit(uint8_t streamIndex, const uint8_t* data, uint64_t size,
                                   uint64_t lostSamples) {
    // The provider's thread sets the input up and retires it: it stays while this runs.
    Input* in = input_;
    if (!outputConfigured_ || !ready_ || !in) return kRendererNotReady;
    control_.fetch_and(~kRanDryBit);
    streamIndex_ = streamIndex;
    const uint64_t run = currentRun();
    switch (in->kind.load()) {
        case AudioInputKind::AAC: {
            const int pushed = lostSamples > 0 ? in->aacQueue->pushLost(lostSamples, run)
                                               : in->aacQueue->push(data, size, run);
            if (pushed != 0) return kRendererFull;
            in->work.add(&WorkSignal::aacPackets, 1);
            return 0;
        }
        case AudioInputKind::PCM: {
            const uint64_t n = lostSamples > 0 ? lostSamples : size / 2;
            if (n > 0 && !data && lostSamples == 0) return kRendererFull;
            // Only the part after the lead-in is written; the packet still goes through whole
            // or not at all.
            const uint64_t left = leadInLeft(run);
            const uint64_t leadIn = left < n ? left : n;
            // The packet's bytes need not be aligned for int16: the ring copies bytes. This
            // thread flushes too: the run cannot end under it. A lost unit writes silence.
            const int16_t* pcm =
                data ? reinterpret_cast<const int16_t*>(data + 2 * leadIn) : nullptr;
            if (in->sampleBuffer->writeInRun(run, pcm, n - leadIn) != kSampleWritten) {
                return kRendererFull;
            }
            takeLeadIn(run, leadIn);
            {
                std::lock_guard<std::mutex> account(in->accountLock);
                if (in->notifyPeriod == 0) in->notifyPeriod = n;
            }
            addConsumed(*in, leadIn);
            in->work.add(&WorkSignal::pendingBlocks, 1);
            return 0;
        }
        default:
            return kRendererNotReady;
    }
}

void AudioRendererPrivate::setState(int newState) {
    uint64_t control = control_.load();
    uint64_t next;
    do {
        const int current = stateOf(control);
        if (newState == current) return;
        if (newState == kAudioDraining && current == kAudioRunning) {
            next = control | kDrainingBit;
        } else {
            next = (control & ~kStateMask) | static_cast<uint64_t>(newState);
        }
    } while (!control_.compare_exchange_weak(control, next));
    if (newState == kAudioDraining && stateOf(next) == kAudioRunning) return;
    // Nothing waits for the audio thread to acknowledge: a pass under way may finish its step,
    // and what it hands on is either of the run still playing or dropped as of an ended one.
    if (newState == kAudioStopped) {
        tellCurrentOutput(kNoteStopped);
    } else if (newState == kAudioRunning) {
        // A stop still waiting for the holder of the delivery (the input's own thread, held up
        // by a busy machine) would reach the output after the host started it again for this
        // run, and stop it for good: the stop is void now, and what else waits goes on.
        if (Input* in = holdCurrentInput()) {
            in->notes.withdraw(kNoteStopped);
            deliverOutputNotes(*in);
            letGoOfInput(in);
        }
    }
    wakeAudioThread();
}

void AudioRendererPrivate::storeState(int state, uint64_t clear) {
    uint64_t control = control_.load();
    while (!control_.compare_exchange_weak(
        control, (control & ~(kStateMask | clear)) | static_cast<uint64_t>(state))) {
    }
}

bool AudioRendererPrivate::endDrain(uint64_t run) {
    uint64_t control = control_.load();
    do {
        if (runOf(control) != run || !(control & kDrainingBit) ||
            stateOf(control) != kAudioRunning) {
            return false;
        }
    } while (!control_.compare_exchange_weak(
        control, ((control & ~(kStateMask | kDrainingBit)) | kRanDryBit) | kAudioStopped));
    return true;
}

uint64_t AudioRendererPrivate::beginRun() {
    uint64_t control = control_.load();
    uint64_t next;
    do {
        // A drain waits for the end of what was pushed; a flush throws that away, and what is
        // pushed next (after a seek) is not the end of anything. Left set, the drain would end
        // the next run the first time its input ran dry for a moment: silence until a seek.
        // Running dry was the end of the run just ended; the next one has not begun. Left set, a
        // run with nothing pushed before it plays (a sound that starts later than the run) found
        // the input not ready and was never let start.
        next = ((runOf(control) + 1) << kRunShift) | (control & kStateMask);
    } while (!control_.compare_exchange_weak(control, next));
    return runOf(next);
}

int AudioRendererPrivate::state() {
    const uint64_t control = control_.load();
    const int s = stateOf(control);
    if (s == kAudioRunning && (control & kDrainingBit)) return kAudioDraining;
    return s;
}

int AudioRendererPrivate::flush() {
    if (!outputConfigured_ || !ready_) return kRendererFlushNotReady;
    uint64_t reports;
    Input* in;
    {
        // Against the provider's own set-up and teardown and a host output's read, never the
        // audio thread: the parts are locked each on their own, and what the thread holds of
        // the ended run is dropped where it would be handed on.
        std::lock_guard<std::mutex> lock(inputLock_);
        in = input_;
        if (!in) return kRendererFlushNotReady;
        reports = flushParts(*in, false);
        // Held until its note is told (the flush may come on a host's thread at a close).
        in->holders.fetch_add(1);
    }
    // After the run ended: a drain that ended before is delivered first, or not at all.
    tellOutput(*in, kNoteFlush);
    letGoOfInput(in);
    // The flush's consumption reports go out on the caller's thread, with no lock of ours held.
    notifyConsumed(reports);
    return 0;
}

// ---- output events ----

void AudioRendererPrivate::tellOutput(Input& in, OutputNote note) {
    in.notes.post(note);
    deliverOutputNotes(in);
}

void AudioRendererPrivate::tellCurrentOutput(OutputNote note) {
    Input* in = holdCurrentInput();
    if (in) {
        tellOutput(*in, note);
        letGoOfInput(in);
        return;
    }
    // No input: nothing told for one can come after this.
    if (note == kNoteStopped) output_->onStopped();
    if (note == kNoteFlush) output_->onFlush();
}

void AudioRendererPrivate::deliverOutputNotes(Input& in) {
    std::unique_lock<std::mutex> lock(in.noteDelivery, std::try_to_lock);
    // Taken: the thread delivering delivers this one too, after what was posted before it.
    if (lock.owns_lock() && callersInput() == &in) audioPassReached(AudioPassPoint::kOutputNotes);
    while (lock.owns_lock()) {
        // One at a time: a note taken out is delivered at once, so a stop withdrawn by a start
        // is either delivered before it or not at all.
        for (uint32_t note = in.notes.takeOldest(); note != 0; note = in.notes.takeOldest()) {
            deliverNote(in, note);
        }
        lock.unlock();
        if (in.notes.empty() || !lock.try_lock()) return;
    }
}

void AudioRendererPrivate::deliverNote(const Input& in, uint32_t note) {
    // The output may be the next input's by now.
    if (in.retired.load()) return;
    switch (note) {
        case kNoteReady:
            output_->onOutputReady();
            break;
        case kNoteStopped:
            output_->onStopped();
            break;
        case kNoteFlush:
            output_->onFlush();
            break;
        case kNoteDrainEnded: {
            // A flush since the drain ended began the next run, and its own note comes after
            // this one; a start since set the drained run going again, and the host's start of
            // its output came before: either way the stop must not reach the output.
            const uint64_t control = control_.load();
            if (in.drainEndedRun.load() == runOf(control) && stateOf(control) != kAudioRunning) {
                output_->onStopped();
            }
            break;
        }
        default:
            break;
    }
}

bool AudioRendererPrivate::skipLeadIn(uint64_t microseconds) {
    const AudioInputKind kind = inputKind_.load();
    if (kind != AudioInputKind::AAC && kind != AudioInputKind::PCM) return false;
    const uint64_t rate = static_cast<uint64_t>(inputSampleRate_.load());
    const uint64_t channels = static_cast<uint64_t>(inputChannels_.load());
    // Rounded to the nearest frame: the provider's times are whole microseconds.
    const uint64_t frames = (microseconds * rate + 500000) / 1000000;
    uint64_t samples = frames * channels;
    if (samples > 0xffffffffu) samples = 0xffffffffu;  // hours: nothing would play anyway
    leadIn_ = (currentRun() << 32) | samples;
    return true;
}

uint64_t AudioRendererPrivate::leadInLeft(uint64_t run) {
    const uint64_t leadIn = leadIn_.load();
    return (leadIn >> 32) == (run & 0xffffffffu) ? (leadIn & 0xffffffffu) : 0;
}

uint64_t AudioRendererPrivate::takeLeadIn(uint64_t run, uint64_t n) {
    uint64_t leadIn = leadIn_.load();
    uint64_t taken;
    do {
        if ((leadIn >> 32) != (run & 0xffffffffu)) return 0;
        const uint64_t left = leadIn & 0xffffffffu;
        taken = left < n ? left : n;
        if (taken == 0) return 0;
    } while (!leadIn_.compare_exchange_weak(leadIn, leadIn - taken));
    return taken;
}

void AudioRendererPrivate::addObserver(std::shared_ptr<AudioInputBufferObserver> observer) {
    observers_.add(std::move(observer));
}

void AudioRendererPrivate::removeObserver(const AudioInputBufferObserver* observer) {
    // From here no report to it starts (a report looks each observer up again before its call).
    // One under way on another thread holds a share of its own and finishes on an observer that
    // is still alive: nothing here waits for it, as the audio thread may stand in the middle of
    // it for seconds on a busy machine. The list's share goes here with no lock held: when it is
    // the last, the observer is destroyed here.
    observers_.remove(observer);
}

bool AudioRendererPrivate::isReady() {
    return ready_ && outputConfigured_ && !(control_.load() & kRanDryBit);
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
    return input_ && input_->sampleBuffer && input_->sampleBuffer->hasObservers();
}

int64_t AudioRendererPrivate::outputPosition() {
    return output_->playbackPosition();
}

bool AudioRendererPrivate::soundStillPlaying() {
    if (!ready_) return false;
    return stateOf(control_.load()) == kAudioRunning || output_->isPlayingOut();
}

int AudioRendererPrivate::pendingWork() {
    std::lock_guard<std::mutex> lock(inputLock_);
    return input_ ? input_->work.sum() : 0;
}

// ---- observers ----

template <typename Call>
void AudioRendererPrivate::notifyAll(Call call) {
    // A retired input's thread: its observers are gone or are another input's.
    const Input* from = callersInput();
    if (from && from->retired.load()) return;
    // Shares, not pointers: an observer removed while its report runs here stays alive until
    // the report has returned, and is destroyed when the last share goes (perhaps here).
    ObserverList::Taken list[kObserverSnapshot];
    const int n = observers_.take(list, kObserverSnapshot, [] {
        if (tAudioInput) audioPassReached(AudioPassPoint::kObserversListed);
    });
    for (int i = 0; i < n; ++i) {
        // An observer removed since the share was taken is not called: its owner has let it go
        // and may count on no report starting. Nor is any once the input was retired.
        if (from && from->retired.load()) return;
        if (!ObserverList::stillListed(list[i])) continue;
        call(list[i].observer.get());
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

uint64_t AudioRendererPrivate::consumedReports(Input& in, uint64_t n) {
    if (n == 0 || observers_.empty()) return 0;
    std::lock_guard<std::mutex> lock(in.accountLock);
    in.consumedSinceNotify += n;
    // Before the period is known (no frame decoded yet) the samples are kept and reported
    // once it is.
    if (in.notifyPeriod == 0) return 0;
    const uint64_t times = in.consumedSinceNotify / in.notifyPeriod;
    in.consumedSinceNotify -= times * in.notifyPeriod;
    return times;
}

void AudioRendererPrivate::addConsumed(Input& in, uint64_t n) {
    notifyConsumed(consumedReports(in, n));
}

// ---- the audio thread ----

void AudioRendererPrivate::threadLoop(Input& in) {
    tAudioInput = &in;
    int waitMs = kStartWaitMs;
    bool idle = true;
    while (in.running) {
        if (idle || stateOf(control_.load()) != kAudioRunning) in.work.wake.wait(waitMs);
        if (!in.running) break;
        // A note whose delivery was left to a thread that let go just before it came.
        if (!in.notes.empty()) deliverOutputNotes(in);
        if (ready_) applySettings(in);
        if (stateOf(control_.load()) != kAudioRunning) {
            waitMs = kSuspendedWaitMs;
            continue;
        }
        waitMs = kRunningWaitMs;
        idle = true;
        if (ready_ && outputConfigured_) {
            const AudioInputKind kind = in.kind.load();
            if (kind == AudioInputKind::SPATIAL) {
                if (in.spatialDecoder->decodedBlockCount() >= kSpatialReadyBlocks) {
                    output_->onSamplesAvailable();
                } else {
                    if (spatialStep(in)) idle = false;
                }
            } else {
                postProcessorPass(in, kind, &idle);
            }
        }
        if (in.work.sum() <= 0) idle = true;
    }
}

void AudioRendererPrivate::postProcessorPass(Input& in, AudioInputKind kind, bool* idle) {
    if (in.sampleBuffer->hasData() && in.postProcessor->filledCount() < kReadyBlocks) {
        blockStep(in);
        *idle = false;
        return;
    }
    if (kind == AudioInputKind::AAC && in.givenUp) {
        // Nothing more is decoded; the owner closes the input.
    } else if (kind == AudioInputKind::AAC) {
        if (in.aacQueue->hasPackets()) {
            uint64_t period;
            {
                std::lock_guard<std::mutex> lock(in.accountLock);
                period = in.notifyPeriod;
            }
            if (in.sampleBuffer->hasRoomFor(period)) {
                decodeStep(in);
                *idle = false;
            }
        } else if (!in.sampleBuffer->hasData()) {
            dryStep(in);
        }
    } else if (kind == AudioInputKind::PCM && !in.sampleBuffer->hasData()) {
        // Raw PCM reaches its end like AAC: a drain completes, else the provider hears that
        // the input ran dry.
        dryStep(in);
    }
    if (stateOf(control_.load()) != kAudioStopped &&
        in.postProcessor->filledCount() >= kReadyBlocks) {
        output_->onSamplesAvailable();
    }
}

bool AudioRendererPrivate::spatialStep(Input& in) {
    if (!in.spatialDecoder->hasPackets()) {
        dryStep(in);
        return false;
    }
    int count = 0;
    const int status = in.spatialDecoder->decodeNext(&count);
    if (status == kSpatialNothingQueued) return false;
    in.work.add(&WorkSignal::spatialPackets, -1);
    if (status == kSpatialRunEnded) {
        dropStaleUnit();
        return false;
    }
    if (status != 0) {
        // Reported once per run of failures; a unit that failed still queued its silence.
        if (++in.consecutiveFailures == 1) notifyError(status);
    } else {
        in.consecutiveFailures = 0;
    }
    if (count <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(in.accountLock);
        if (in.notifyPeriod == 0) in.notifyPeriod = static_cast<uint64_t>(count);
    }
    output_->onSamplesAvailable();
    return true;
}

void AudioRendererPrivate::decodeStep(Input& in) {
    in.work.add(&WorkSignal::aacPackets, -1);
    int count = 0;
    int status = 0;
    uint64_t run = 0;
    const int16_t* pcm = in.aacQueue->decodeNext(&count, &status, &run);
    if (status == kAacQueueEmpty) return;
    audioPassReached(AudioPassPoint::kUnitDecoded);
    const uint64_t samples = count > 0 ? uint64_t(count) : 0;
    if (status == kAacQueueUnitLost) {
        // Silence in the place of sound the file could not give; no decoder failed.
        if (!writeDecoded(in, run, nullptr, samples)) dropStaleUnit();
        return;
    }
    const bool failed = status != 0 || !pcm;
    if (!writeDecoded(in, run, failed ? nullptr : pcm, samples)) {
        dropStaleUnit();
        return;
    }
    if (failed) {
        // A track whose configuration does not match its frames fails on every packet: its
        // run of failures is reported once, and after a bounded number the track is given up
        // rather than holding the clock (and the picture) still for ever.
        if (++in.consecutiveFailures == 1) {
            notifyError(status != 0 ? status : kAacQueueUnspecified);
        }
        if (in.consecutiveFailures >= kMaxConsecutiveDecodeFailures && !in.givenUp.exchange(true)) {
            notifyGivenUp();
        }
    } else {
        in.consecutiveFailures = 0;
    }
}

bool AudioRendererPrivate::writeDecoded(Input& in, uint64_t run, const int16_t* pcm,
                                        uint64_t samples) {
    // Against a flush on another thread: the unit's run still plays, or nothing is written (the
    // ring refuses sound of an ended run, also one that ends while the unit is copied in).
    uint64_t leadIn = 0;
    int written = kSampleWriteStale;
    if (run == currentRun()) {
        leadIn = takeLeadIn(run, samples);
        audioPassReached(AudioPassPoint::kUnitHandedOver);
        // A frame that failed (pcm null): a frame's worth of silence keeps the timeline.
        written = in.sampleBuffer->writeInRun(run, pcm ? pcm + leadIn : nullptr, samples - leadIn);
    }
    if (written == kSampleWriteStale) {
        // Its overlap is of the old position too: the next unit must not begin with it.
        in.aacQueue->forgetDecodedFrames();
        return false;
    }
    if (pcm) {
        std::lock_guard<std::mutex> lock(in.accountLock);
        if (in.notifyPeriod == 0) in.notifyPeriod = samples;
    }
    // Cut, not played: counted as played, so that the provider's count of packets in flight
    // comes back down.
    addConsumed(in, leadIn);
    // A frame makes two blocks; what the lead-in cut makes none.
    const int blocks =
        samples == 0 || leadIn == 0 ? 2 : int((2 * (samples - leadIn) + samples - 1) / samples);
    in.work.add(&WorkSignal::pendingBlocks, blocks);
    return true;
}

void AudioRendererPrivate::dropStaleUnit() {
    notifyConsumed(1);
}

void AudioRendererPrivate::blockStep(Input& in) {
    uint64_t capacity = 0;
    int16_t* staging = in.postProcessor->inputBuffer(&capacity);
    uint64_t got = 0;
    uint64_t run = 0;
    int r;
    // The samples read and the run they belong to, in one step of the ring: a flush on another
    // thread changes the ring's run and drains it under the ring's lock.
    r = staging ? in.sampleBuffer->read(capacity, staging, &got, &run) : kSampleReadShort;
    if (r == kSampleReadCrossedChange) applyMetadata(in);
    if (got == 0) {
        dryStep(in);
        return;
    }
    if (in.postProcessor->process(got, run) == AudioPostProcessor::kProcessDroppedStale) {
        // Read from the ring before a flush that ended its run: counted as played, as what the
        // flush dropped was, so that the provider's count of packets in flight comes back down.
        addConsumed(in, got);
    }
    in.work.add(&WorkSignal::pendingBlocks, -1);
    output_->onSamplesAvailable();
}

void AudioRendererPrivate::applyMetadata(Input& in) {
    in.postProcessor->setMetadata(in.sampleBuffer->currentMetadata());
}

void AudioRendererPrivate::dryStep(Input& in) {
    // Loaded before the look at `running`: teardown clears it before it ends the retired
    // input's run, so a word that holds the next input's run and drain (not this thread's to
    // end) is seen with the input retired; an older word's run fails endDrain.
    const uint64_t control = control_.load();
    if (!in.running) return;
    const uint64_t run = runOf(control);
    const bool draining = (control & kDrainingBit) != 0;
    const bool outputWaiting = (in.postProcessor && in.postProcessor->filledCount() > 0) ||
                               (in.spatialDecoder && in.spatialDecoder->decodedBlockCount() > 0);
    if (draining && outputWaiting) {
        // The end of the stream is still waiting for the output: a drain completes once the
        // output has taken the last block, not while the clip's last 85 ms are still here.
        output_->onSamplesAvailable();
        return;
    }
    if (draining) {
        finishDrain(in, run);
        return;
    }
    notifyUnderrun();
}

void AudioRendererPrivate::finishDrain(Input& in, uint64_t run) {
    // Against a flush (a seek) on another thread since this step began: the drain ended with its
    // run, and the new run, perhaps running already, must neither stop nor find its output
    // stopped. The state word makes the first sure; the note's delivery checks the second.
    if (!endDrain(run)) return;
    audioPassReached(AudioPassPoint::kDrainEnding);
    in.drainEndedRun = run;
    tellOutput(in, kNoteDrainEnded);
}

uint64_t AudioRendererPrivate::flushParts(Input& in, bool retiring) {
    const AudioInputKind kind = in.kind.load();
    uint64_t reports = 0;
    // Ends the run: whatever the audio thread is holding now is dropped where it would be
    // handed on.
    const uint64_t run = beginRun();
    if (kind == AudioInputKind::AAC && in.aacQueue) reports += in.aacQueue->flush();
    if (in.sampleBuffer && in.sampleBuffer->isInitialised()) {
        uint64_t drained = 0;
        // Never waits for the audio thread's copy in or out of the ring. A change point the
        // drain passed is reported to the audio thread by its next read, before the block it
        // reads is processed: the chain is that thread's own while it runs.
        in.sampleBuffer->startRun(run, &drained);
        reports += consumedReports(in, drained);
    }
    if (in.postProcessor) {
        // Counted and dropped at once: a read under way delivers nothing after this.
        uint64_t dropped = 0;
        if (retiring) {
            in.postProcessor->retire(run, &dropped);
        } else {
            in.postProcessor->startRun(run, &dropped);
        }
        reports += consumedReports(in, in.postProcessor->toInputSamples(dropped));
    }
    if (in.spatialDecoder) {
        // Counted and dropped at once, without waiting for a copy under way. One report per
        // dropped unit, as if each had been played.
        uint64_t dropped = 0;
        const uint64_t units =
            retiring ? in.spatialDecoder->retire(&dropped) : in.spatialDecoder->flush(&dropped);
        reports += consumedReports(in, dropped) + units;
    }
    in.work.clear();
    return reports;
}

}  // namespace ZEL

#pragma once
// ZEL::AudioRendererPrivate: the middle of the player's sound path. The file provider hands it
// the compressed or raw audio of one track with the track's audio metadata (its AudioInput
// side); the "AudioRenderer" thread decodes it into the sample ring, runs it block by block
// through the post-processor and keeps the result ready for an output that pulls interleaved
// samples (its AudioRenderer side): the player's own output, pumped from inside
// onSamplesAvailable on the audio thread, or a host output reading from its own thread. Back
// the other way it tells the provider and the playback clock how far playback has got.
//
// One renderer per player; one input at a time (each init replaces the previous input).
//
// Inputs: each init makes an input of its own (the sample ring, the post-processor, the AAC
// queue or the spatial decoder, and an "AudioRenderer" thread that works on them), and the next
// init or a close retires it without waiting for its thread: a busy machine can hold that thread
// in the middle of a pass for seconds, and the next file's set-up (on its reader thread) must not
// wait for it. A retired input ends its run (whatever its thread holds is dropped where it would
// be handed on), its thread reports to no observer from then on and leaves its loop at its next
// look, and the input shares no part with the next one. It is freed once its thread has ended:
// at the next init or close that finds it so, at the latest by the destructor, which joins it.
//
// Threads:
//  - the provider's thread: init*, close, addMetadataChange (and through it the set-up of the
//    post-processor), pushPacket, setState, flush, add/removeObserver;
//  - the host's threads: configure, disableOutput, setVolume, setMute, setHeadOrientation,
//    the latency calls and, for a host output, the reads;
//  - the audio thread: decoding, processing and, for the player's output, the reads.
// Locks: the work counters' lock, the accounting lock, the wake lock, the retired inputs' lock
// and the parts' own locks are leaves, held for a copy and never across a call out. inputLock_
// guards the current input against a host output's read while the provider's thread sets the
// input up, flushes it or retires it; the audio thread never takes it (it works on its own input,
// which is freed only once that thread has ended). No lock of the renderer is held while the
// audio thread hands sound on, reports or tells the output, so nothing a host's thread or the
// provider calls waits for that thread, which a busy machine can keep from running for seconds.
// (docs/ARCHITECTURE.md lists every lock and mailbox the audio thread takes.)
// Control: the state, the run, "draining" and "ran dry" share one atomic word, so that the end
// of a drain (RUNNING to STOPPED in the run that drained) and a flush (the next run) exclude
// each other without a lock. Listener settings (volume, mute, head orientation) are published in
// atomics and a versioned orientation; the audio thread hands them to the post-processor or the
// spatial decoder at its next pass.
// Output events: the output's onOutputReady, onStopped and onFlush are notes of the input they
// are told for, posted to that input's mailbox and delivered in the order posted by whichever
// thread finds its delivery free (the others leave theirs to it). Only the input's own thread and
// the renderer's callers for that input ever hold it: the next input's notes never wait for a
// retired input's thread, and a retired input's notes reach nobody (the output may be the next
// input's already). The end of a drain is delivered only while its run still stands stopped, so
// a seek's flush is never followed by the stop of the run before it (which stopped the new run's
// output for good); a start withdraws a stop not delivered yet, which the host's own start of its
// output (made before it) would otherwise find after it.
// Runs: every flush ends a run of sound and begins the next; each unit pushed carries the run it
// was pushed in, the sample ring refuses sound of an ended run, and what the audio thread decoded
// or read in an ended run is dropped where it would be handed on (sample ring, post-processor,
// spatial blocks), so that a thread held up in the middle of a pass (a busy machine) can never
// play sound of before a seek after it. The lead-in to cut is kept with its run.
// Waits: state changes, flushes and settings are requests, carried out at once on the caller's
// thread or by the audio thread at its next pass: no caller waits for the audio thread. Only
// the destructor joins it (init and close retire the input, see Inputs). Observers are shared
// with the reports under way to them, and listed without a lock the reports take (see
// ObserverList), so that neither removeObserver nor the flush waits for a report.
// What the playback clock asks (isReady, hasMetadata, outputPosition) is read from flags: the
// clock asks under the file provider's state lock, which the host's frames take.
// Units: samples are single int16 values; times microseconds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/api/audio_seam.h"
#include "player/audio/audio_sample_buffer.h"
#include "player/audio/observer_list.h"
#include "player/audio/request_mailbox.h"
#include "player/base/critical_section.h"
#include "player/base/event.h"
#include "player/base/memory_allocator.h"
#include "player/media/audio_input.h"

namespace ZEL {

class AacDecodeQueue;
class AudioPostProcessor;
class VekAudioDecoder;

enum class AudioInputKind : int { NONE = -1, PCM = 0, AAC = 1, SPATIAL = 2 };

// AudioInputState values beyond the core's (audio_input.h).
constexpr int kAudioIdle = 0;

// Sample read results.
constexpr int kReadDelivered = 0;
constexpr int kReadNothing = 2;
constexpr int kReadNotReady = 4;

// Result codes of the renderer.
constexpr int kRendererNotSupported = 300;
constexpr int kRendererNotReady = 201;
constexpr int kRendererFull = 203;
constexpr int kRendererFlushNotReady = 4;

class AudioRendererPrivate : public AudioRenderer,
                             public AudioInput,
                             public AudioSampleBufferObserver {
public:
    // Thread pass waits: while running and idle, and while not running.
    static constexpr int kRunningWaitMs = 5;
    static constexpr int kStartWaitMs = 20;
    static constexpr int kSuspendedWaitMs = 500;
    // Processed blocks kept ready for the output.
    static constexpr uint64_t kReadyBlocks = 4;
    // Decoded blocks of the spatial path kept ready.
    static constexpr int kSpatialReadyBlocks = 3;
    // AAC frames in a row that fail to decode before the input gives its track up: a third of
    // a second of 48 kHz sound. A run of failures is reported once, at its first frame.
    static constexpr int kMaxConsecutiveDecodeFailures = 16;

    explicit AudioRendererPrivate(AudioRendererObserver* output);
    ~AudioRendererPrivate() override;

    // ---- AudioRenderer (output side) ----
    int configure(uint8_t channels, int outputMode, int sampleFormat) override;
    int disableOutput() override;
    int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) override;
    int readFloat(uint64_t count, float* buffer, uint64_t* written) override;
    void publishOutputLatency() override;
    int setOutputLatency(uint64_t microseconds) override;
    bool setVolume(double volume) override;
    int outputSampleRate() override { return inputSampleRate_.load(); }
    AudioInput* inputBuffer() override { return this; }
    void setHeadOrientation(const VEK::Quaternion* orientation) override;
    double volume();
    bool setMute(bool mute);
    bool isMuted() const { return muted_.load(); }
    bool isRendererReady() const { return ready_.load(); }

    // ---- AudioInput (input side) ----
    // Each init retires the input before it (see Inputs), never waiting for its thread.
    int initAac(uint8_t streamIndex, const uint8_t* decoderConfig, uint64_t configSize) override;
    int initPcm(uint8_t streamIndex, int channels, int sampleRate) override;
    // AAC transport channels with spatial-audio metadata, decoded and rendered binaurally by
    // the spatial decoder wrapper. A configuration the decoder refuses answers 300, also
    // reported to the input observers; the track then stays silent (pushed packets answer 201)
    // and the picture plays on.
    int initSpatial(uint8_t streamIndex, const uint8_t* decoderConfig, uint64_t configSize,
                    const uint8_t* spatialConfig, uint64_t spatialConfigSize) override;
    // As initAac, with the transport's downmix gain on the volume (more than two channels).
    int initSpatialTransport(uint8_t streamIndex, const uint8_t* decoderConfig,
                             uint64_t configSize) override;
    // Retires the input (see Inputs): never waits for its thread.
    int close() override;
    // Records a change point at time 0 (the provider hands its map once, after the init).
    bool addMetadataChange(uint8_t streamIndex, const AudioMetadataMap* metadata) override;
    bool addMetadataChangeAt(const AudioMetadataMap* metadata, uint64_t timeUs);
    int pushPacket(uint8_t streamIndex, TrellanMediaPacket* packet) override;
    // Raw bytes of one packet (what pushPacket hands on).
    int pushData(uint8_t streamIndex, const uint8_t* data, uint64_t size);
    // pushData, or with `lostSamples` not 0 a unit the file could not give: that many samples
    // (over all channels) of silence, for AAC as long as the frames around it.
    int pushUnit(uint8_t streamIndex, const uint8_t* data, uint64_t size, uint64_t lostSamples);
    // Samples over all channels a lost packet of `durationUs` takes at the input's rate.
    uint64_t lostUnitSamples(int64_t durationUs) const;
    // A request: never waits for the audio thread. Leaving RUNNING stops the thread's work at
    // its next pass; STOPPED also tells the output (onStopped, delivered as Output events above
    // say), which then starts no sound of its own. RUNNING withdraws such a stop that has not
    // reached the output yet.
    void setState(int state) override;
    int state() override;
    // Carried out on the caller's thread, without waiting for the audio thread: drops what is
    // queued, decoded and processed, and ends the run (see Runs above); the consumption reports
    // for what it dropped are made on the caller's thread before it returns. 4 when not set up.
    int flush() override;
    // AAC and PCM input: the lead-in is cut from the decoded sound before it reaches the sample
    // ring, and counts as consumed. A spatial input plays all it decodes (false).
    bool skipLeadIn(uint64_t microseconds) override;
    void addObserver(std::shared_ptr<AudioInputBufferObserver> observer) override;
    // Never waits for a report: no report to the observer starts once this returns; one under
    // way on another thread (the audio thread, held up by a busy machine) finishes on the
    // observer, which its share keeps alive. Waits only for another add or remove.
    void removeObserver(const AudioInputBufferObserver* observer) override;
    bool isReady() override;
    // The input knows how to render what it is given: its channel records arrived (AAC, PCM),
    // or its spatial decoder accepted the configuration.
    bool hasMetadata() override;
    int64_t outputPosition() override;
    bool soundStillPlaying() override;
    bool hasInput();

    // ---- AudioSampleBufferObserver ----
    void onMetadataAvailable() override;

    // For tests: the three work counters' sum, and the input's parts.
    int pendingWork();
    AudioInputKind inputKind() const { return inputKind_.load(); }
    int inputChannels() const { return inputChannels_.load(); }
    // For tests: frees the retired inputs whose threads have ended (never waits) and returns how
    // many are left, their threads still running. Any thread.
    int retiredInputsLeft();
    // For tests: the retired inputs not freed yet, how many of their threads still run, and how
    // many hold a processing chain or spatial decoders set up for a run not begun to play; frees
    // nothing (what the renderer holds on its own). Never waits; any thread.
    struct RetiredInputs {
        int held = 0;
        int running = 0;
        int setUpsWaiting = 0;
    };
    RetiredInputs retiredInputs();

private:
    struct Input;

    // The auto-reset wake event and the three work counters under their own lock.
    struct WorkSignal {
        std::mutex lock;
        int aacPackets = 0;
        int pendingBlocks = 0;
        int spatialPackets = 0;
        Event wake;
        void add(int WorkSignal::*counter, int n);
        int sum();
        void clear();
    };

    // Shared first steps of the init operations (the input before is retired, a new one made);
    // false when the stream index is refused. Provider's thread.
    bool beginInput(uint8_t streamIndex);
    // Retires the current input (see Inputs), then frees the retired inputs whose threads have
    // ended. Never waits for an audio thread.
    void teardown();
    // Frees the retired inputs whose threads have ended and that nobody holds to deliver notes,
    // or (waitForAll: the destructor) every one, joining its thread. Returns how many are left.
    int freeRetiredInputs(bool waitForAll);
    // The current input, held for the caller (not freed) until it lets go; null when there is
    // none. Any thread; takes the wake lock, briefly.
    Input* holdCurrentInput();
    static void letGoOfInput(Input* in);
    void freeInput(Input* in);
    // The input whose audio thread the caller is, when it is one of this renderer's; else null.
    Input* callersInput() const;
    // The current input's thread, woken for a request or a setting (any thread).
    void wakeAudioThread();

    // The audio thread's pass, on its own input.
    void threadLoop(Input& in);
    void decodeStep(Input& in);
    // Writes a decoded unit of `run` (silence for a failed one: pcm null) into the sample ring,
    // less the lead-in; false (nothing written) when its run ended meanwhile.
    bool writeDecoded(Input& in, uint64_t run, const int16_t* pcm, uint64_t samples);
    void blockStep(Input& in);
    // Decodes one spatial unit; true when it queued a block.
    bool spatialStep(Input& in);
    // The AAC and PCM paths' pass of the thread loop.
    void postProcessorPass(Input& in, AudioInputKind kind, bool* idle);
    void dryStep(Input& in);
    // The end of a drain: STOPPED, the output told, unless run `run` ended meanwhile.
    void finishDrain(Input& in, uint64_t run);
    // Ends the run and empties every part of `in`; returns the consumption reports owed for what
    // it dropped. A flush (not `retiring`) has the parts set up what the next run's first sound
    // needs (a channel bed's fresh chain, fresh spatial decoders); the retirement's run never
    // plays, and nothing is set up for it. inputLock_ held.
    uint64_t flushParts(Input& in, bool retiring);
    // Of n decoded samples of run `run`, how many at their start belong to the lead-in (taken
    // from it); the lead-in skipLeadIn set for another run is not touched.
    uint64_t takeLeadIn(uint64_t run, uint64_t n);
    uint64_t leadInLeft(uint64_t run);

    // ---- the control word ----
    static constexpr uint64_t kStateMask = 0xff;
    static constexpr uint64_t kDrainingBit = 1u << 8;
    static constexpr uint64_t kRanDryBit = 1u << 9;
    static constexpr int kRunShift = 16;
    static int stateOf(uint64_t control) { return static_cast<int>(control & kStateMask); }
    static uint64_t runOf(uint64_t control) { return control >> kRunShift; }
    uint64_t currentRun() const { return runOf(control_.load()); }
    // Sets the state bits, keeping the run.
    void storeState(int state, uint64_t clear = 0);
    // RUNNING and draining in `run` becomes STOPPED and ran dry; false when the run ended, the
    // drain was cancelled or the state changed.
    bool endDrain(uint64_t run);
    // The next run, not draining and not dry; returns it.
    uint64_t beginRun();

    // ---- output events ----
    enum OutputNote : uint32_t { kNoteStopped = 1, kNoteFlush, kNoteDrainEnded, kNoteReady };
    // Tells the output `note` for input `in`. Any thread that holds `in` (its own thread, the
    // provider's thread, a caller that holds it): never waits for another thread's delivery.
    void tellOutput(Input& in, OutputNote note);
    // As tellOutput, for the current input; with none, told at once.
    void tellCurrentOutput(OutputNote note);
    void deliverOutputNotes(Input& in);
    void deliverNote(const Input& in, uint32_t note);

    // ---- listener settings ----
    void settingsChanged();
    // Audio thread: hands the settings published since its last pass to the input's parts.
    void applySettings(Input& in);
    void addConsumed(Input& in, uint64_t n);
    int readCommon(uint64_t count, uint64_t* written,
                   bool (*read)(AudioPostProcessor*, void*, uint64_t, uint64_t*),
                   bool (*readSpatial)(VekAudioDecoder*, void*, uint64_t, uint64_t*), void* buffer);
    // The spatial path's gain: the volume, or 0 while muted.
    double spatialGain();
    // The listener's last head orientation; false when none was set. Never waits.
    bool storedHeadOrientation(VEK::Quaternion* orientation);
    void applyMetadata(Input& in);

    // Observer notifications, called with no renderer lock held. Made on the audio thread of a
    // retired input, they reach nobody: its observers may be the next file's already.
    template <typename Call>
    void notifyAll(Call call);
    void notifyError(int code);
    void notifyConsumed(uint64_t times);
    void notifyUnderrun();
    void notifyGivenUp();
    // Adds n consumed input samples of `in`; returns the whole periods to report.
    uint64_t consumedReports(Input& in, uint64_t n);
    // A unit decoded in a run that ended meanwhile was dropped: it counts as played, as the
    // units the flush dropped did.
    void dropStaleUnit();

    MemoryAllocator* allocator_;
    AudioRendererObserver* const output_;
    std::mutex inputLock_;
    // The current input (null: none). Written by the provider's thread under inputLock_ and
    // wakeLock_; read there freely, elsewhere under either lock.
    Input* input_ = nullptr;
    std::mutex wakeLock_;
    // Retired inputs whose threads may still run, linked through their nextRetired (retiredLock_).
    std::mutex retiredLock_;
    Input* retired_ = nullptr;

    std::atomic<int16_t> inputChannels_{2};
    std::atomic<int16_t> outputChannels_{2};
    std::atomic<int> inputSampleRate_{48000};
    std::atomic<int> outputMode_{1};
    std::atomic<int> sampleFormat_{-1};
    std::atomic<bool> ready_{false};
    // The sample ring recorded a metadata change point (see hasMetadata).
    std::atomic<bool> metadataKnown_{false};
    std::atomic<bool> outputConfigured_{false};
    std::atomic<uint8_t> streamIndex_{0};
    std::atomic<uint64_t> outputLatency_{0};
    std::atomic<bool> muted_{false};
    std::atomic<double> volume_{1.0};
    // The listener's last head orientation, kept for the inputs made after it was set: a
    // sequence lock whose writers (host threads) take orientationWriteLock_ among themselves; the
    // reader (the audio thread, or an init) retries while a write is under way and never waits.
    std::mutex orientationWriteLock_;
    std::atomic<uint32_t> orientationSequence_{0};
    std::atomic<float> orientation_[4] = {{0.0f}, {0.0f}, {0.0f}, {1.0f}};
    std::atomic<bool> hasHeadOrientation_{false};
    // Grows with every change of a setting (each input's thread keeps the value it applied last).
    std::atomic<uint64_t> settingsVersion_{1};

    // The input observers, shared with the reports under way to them (see removeObserver).
    ObserverList observers_;

    // The current input's kind.
    std::atomic<AudioInputKind> inputKind_{AudioInputKind::NONE};
    // State (low byte), draining, ran dry, and the run of sound above kRunShift: the current
    // input's. Retiring an input ends its run, so that what its thread still holds is of an
    // ended run and the runs that follow are the next input's.
    std::atomic<uint64_t> control_{kAudioIdle};

    // Decoded samples (all channels) still to be cut before sound reaches the ring, and the run
    // they belong to (its low 32 bits above, the samples below): set by the provider's thread
    // after init or flush, before the packets they come from are pushed.
    std::atomic<uint64_t> leadIn_{0};
    // A set-up error of the current input was already reported (one report per input).
    std::atomic<bool> setupErrorReported_{false};
    // A flush told for an input retired before its delivery came to it: the output still holds
    // that input's sound, and the next input tells it first. The provider's thread.
    std::atomic<bool> flushOwed_{false};
};

}  // namespace ZEL

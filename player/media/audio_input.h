// What the playback core needs of the audio pipeline's input: where the reader thread hands
// audio packets, how the clock learns the output's position, and the events the pipeline sends
// back. The audio pipeline implements AudioInput (its AudioInputBuffer); the file provider and
// the playback clock hear its events through AudioInputBufferObservers of their own, shared with
// the input (ProviderSoundReports, ClockReports).
//
// Threads: init*/close/pushPacket/addMetadataChange/flush/setState come from the reader thread
// and the host's control threads; observers hear their events on the audio thread (and
// onOutputLatency on the caller of publishOutputLatency, a flush's consumption reports on the
// flush's caller).
// Times: microseconds.
#pragma once

#include <cstdint>
#include <memory>

#include "player/media/metadata_maps.h"

namespace ZEL {

class TrellanMediaPacket;

// AudioInput::state values.
enum AudioInputState : int {
    kAudioRunning = 1,
    kAudioStopped = 2,
    kAudioSuspending = 3,
    kAudioDraining = 4,
};

// AudioInput results the core looks at.
constexpr int kAudioPushTaken = 0;
constexpr int kAudioPushNotReady = 201;
constexpr int kAudioPushFull = 203;

class AudioInputBufferObserver {
public:
    virtual ~AudioInputBufferObserver() = default;
    virtual void onOutputLatency(uint64_t microseconds) = 0;
    virtual void onSamplesConsumed(uint8_t streamIndex) = 0;
    virtual void onBufferUnderrun(uint8_t streamIndex) = 0;
    virtual void onError(int code) = 0;
    // The input gave its track up: frame after frame failed to decode (a configuration that
    // does not match the frames). Nothing more will be heard of it; its owner closes it and
    // goes on without sound. Once per input, on the audio thread.
    virtual void onInputGivenUp(uint8_t streamIndex) {}
};

class AudioInput {
public:
    virtual ~AudioInput() = default;
    virtual int initAac(uint8_t streamIndex, const uint8_t* decoderConfig, uint64_t configSize) = 0;
    virtual int initPcm(uint8_t streamIndex, int channels, int sampleRate) = 0;
    virtual int initSpatial(uint8_t streamIndex, const uint8_t* decoderConfig, uint64_t configSize,
                            const uint8_t* spatialConfig, uint64_t spatialConfigSize) = 0;
    // A spatial track's transport channels played as plain AAC sound, its spatial sound given up:
    // as initAac, at the level the spatial decode of the same transport has, so that the sound
    // does not jump when spatial sound is refused. An input without such a level plays it as AAC.
    virtual int initSpatialTransport(uint8_t streamIndex, const uint8_t* decoderConfig,
                                     uint64_t configSize) {
        return initAac(streamIndex, decoderConfig, configSize);
    }
    virtual int close() = 0;
    virtual bool addMetadataChange(uint8_t streamIndex, const AudioMetadataMap* metadata) = 0;
    // 0 taken (the packet stays with the caller), 201 input or output not set up, 203 full.
    virtual int pushPacket(uint8_t streamIndex, TrellanMediaPacket* packet) = 0;
    // AudioInputState. A request: it never waits for the audio thread, which acts on it at its
    // next pass; leaving RUNNING stops the thread's work there.
    virtual void setState(int state) = 0;
    virtual int state() = 0;
    // Drops all queued audio, on the caller's thread and without waiting for the audio thread's
    // next pass; what that thread still holds of the old sound is dropped where it would be
    // handed on. 4 when not set up.
    virtual int flush() = 0;
    // The first `microseconds` of sound decoded from the packets pushed next are decoded but
    // not played: an encoder's priming before the file's first sample, or, after a seek, the
    // packets decoded ahead of the target so that the first sound played is whole (a decoder
    // builds each frame's start from the frame before). Called after init or flush, before the
    // first packet. False when the input plays everything it is given (the caller then counts
    // the output's position from the first packet's time).
    virtual bool skipLeadIn(uint64_t microseconds) { return false; }
    // The input shares the observer's ownership: a report to it under way on another thread
    // keeps it alive until the report returns, whoever let it go meanwhile.
    virtual void addObserver(std::shared_ptr<AudioInputBufferObserver> observer) = 0;
    // Never waits for a report under way (on the audio thread, which a busy machine can stop in
    // the middle of one for seconds): once it returns no report to the observer starts, one
    // under way may still finish, and the input lets its share go when it does. An observer
    // that must not act on such a late report tells it so itself (its owner marks it closed).
    // Any thread, also from inside one of the observer's own reports.
    virtual void removeObserver(const AudioInputBufferObserver* observer) = 0;
    // isReady, hasMetadata and outputPosition are what the playback clock asks, under the file
    // provider's state lock: they must never wait for the audio thread.
    virtual bool isReady() = 0;
    virtual bool hasMetadata() = 0;
    // Microseconds of sound the output has played.
    virtual int64_t outputPosition() = 0;
    // Sound handed to this input is still to be heard: it runs (or drains), or its output still
    // plays out what it took. False for an input that cannot tell.
    virtual bool soundStillPlaying() { return false; }
};

}  // namespace ZEL

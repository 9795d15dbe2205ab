#pragma once
// ZEL::InterleavedProcessor: adapts the player's interleaved 16-bit audio to the planar float
// blocks of vekaudioprocessor. At set-up it reads the track's audio metadata (a channel layout,
// a microphone-array record or nothing) and the channel count, chooses the input layout, the
// stream type and the order in which input channels reach the processor, and configures a
// processor for the listener's output. Per block it converts and de-interleaves, runs the
// processor and leaves one interleaved float block in the caller's buffer. One- and
// two-channel input without a usable layout is copied instead, with the gain applied.
//
// Chains: each set-up of the processor library (a processor with its stream and controls) is a
// chain. init makes the first; makeChain makes another, with the same routing, for the owner to
// hand to the rendering thread, which takes it up with adoptChain at the start of a run of sound
// (after a seek): its filters, overlaps and reverberation have heard nothing. The chain let go
// is freed with freeChain, off the rendering thread.
// Threads: init on the thread that records the first metadata point, before the audio thread
// runs; process, adoptChain and the setters on the audio thread; makeChain and freeChain on any
// other thread, also while the audio thread renders (they read only what init chose). Set-ups
// are serialised process-wide (the library's registry, which every set-up refills, is not
// guarded), and set-ups and frees plan and destroy FFT plans under the library's planner lock:
// both happen only off the audio thread, which never takes a process-wide lock here.
// Units: blockSize in frames; input samples int16; output floats, nominally [-1, 1].

#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/metadata_maps.h"

namespace vekaudioprocessor {
class ISpatialProcessor;
class IStream;
class IChannelControl;
class IAutomaticGainControl;
class IListenerControl;
class LoudspeakerConfig;
}  // namespace vekaudioprocessor

namespace ZEL {

class InterleavedProcessor {
public:
    // Most channels the processor is given (input pointer slots).
    static constexpr int kMaxRoutedChannels = 24;
    static constexpr int kOutputModeLoudspeakers = 2;
    static constexpr int kOutputModeListener = 1;

    // One set-up of the processor library: the processor, its stream and the controls taken.
    struct Chain {
        vekaudioprocessor::ISpatialProcessor* processor = nullptr;
        vekaudioprocessor::IStream* stream = nullptr;
        vekaudioprocessor::IChannelControl* outputControl = nullptr;
        vekaudioprocessor::IAutomaticGainControl* gainControl = nullptr;
        vekaudioprocessor::IListenerControl* listener = nullptr;
        Chain* next = nullptr;  // the owner's, to list chains
    };

    // `metadata` is the map in force (owned by the sample ring) or null.
    InterleavedProcessor(AudioMetadataMap* metadata, int outputMode, int16_t inputChannels,
                         int blockSize);
    virtual ~InterleavedProcessor();

    // True when the processor is ready or the copy path applies.
    bool init(int16_t outputChannels, int sampleRate, bool pcmInput);
    // Renders n interleaved input samples (at most one block; a short block is padded with
    // silence) into `output`. Returns the output samples written: blockSize x outputChannels
    // with a processor, 2n (mono) or n (stereo) on the copy path, 0 otherwise.
    uint64_t process(uint64_t n, const int16_t* input, float* output);

    void setGain(double gain);
    void setMute(bool mute);
    void setYaw(double degrees);
    void setPitch(double degrees);
    void setRoll(double degrees);
    // A chain of the processor library set up as init set up the first, with the same routing;
    // null on the copy path, before a successful init, or when the library refuses or memory
    // runs out (`error`, when given, receives the library's answer, or 0). Any thread but the
    // audio thread; takes the set-up lock.
    Chain* makeChain(int* error = nullptr) const;
    // Renders with `fresh` (from makeChain; null changes nothing) from the next block on, and
    // hands back the chain it rendered with until now, for freeChain. Audio thread; no lock.
    // The settings (gain, mute, orientation) are the caller's to hand to the new chain.
    Chain* adoptChain(Chain* fresh);
    // Frees a chain (null allowed). Not on the audio thread: it destroys FFT plans under the
    // processor library's planner lock.
    void freeChain(Chain* chain) const;
    // Replaces the map; the configured processor is not changed.
    void setMetadata(AudioMetadataMap* metadata) { metadata_ = metadata; }

    bool hasProcessor() const { return chain_ != nullptr; }
    int processorChannels() const { return routedChannels_; }
    // Plane feeding processor channel i (for tests of the routing).
    int planeForChannel(int i) const;
    int streamType() const { return streamType_; }
    // The input layout handed to the stream (valid after init).
    const vekaudioprocessor::LoudspeakerConfig& inputLayout() const { return *inputLayout_; }
    // The processor library's answer that refused the set-up, 0 when none did.
    int setupError() const { return setupError_; }

    InterleavedProcessor(const InterleavedProcessor&) = delete;
    InterleavedProcessor& operator=(const InterleavedProcessor&) = delete;

private:
    // Fills inputLayout_, streamType_, routedChannels_ and inputPointers_. False: refused.
    // *copyPath set when no processor is needed.
    bool chooseRouting(bool pcmInput, bool* copyPath);
    bool routeChannelLayout(AudioMetadataMap* map, const struct AudioChannelLayout& first);
    bool routeByChannelCount(bool pcmInput, bool* copyPath);
    // False with `error` set to the library's refusal, when it refused.
    bool setUpChain(Chain* chain, int* error) const;

    MemoryAllocator* allocator_;
    AudioMetadataMap* metadata_;
    Chain* chain_ = nullptr;  // the chain that renders (audio thread, once running)
    // init set a processor up (makeChain reads it on other threads: written by init only).
    bool processorPath_ = false;
    vekaudioprocessor::LoudspeakerConfig* inputLayout_ = nullptr;
    int inputChannels_;
    int outputChannels_ = 2;
    int blockSize_;
    int sampleRate_ = 0;
    int outputMode_;
    int streamType_ = 2;
    int routedChannels_ = 0;
    int setupError_ = 0;
    float** planes_ = nullptr;                  // inputChannels x blockSize floats
    float* inputPointers_[kMaxRoutedChannels];  // in the processor's channel order
    float** outputPointer_ = nullptr;           // entry 0: the caller's block
    float gain_ = 1.0f;
};

}  // namespace ZEL

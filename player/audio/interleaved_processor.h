#pragma once
// ZEL::InterleavedProcessor: adapts the player's interleaved 16-bit audio to the planar float
// blocks of vekaudioprocessor. At set-up it reads the track's audio metadata (a channel layout,
// a microphone-array record or nothing) and the channel count, chooses the input layout, the
// stream type and the order in which input channels reach the processor, and configures a
// processor for the listener's output. Per block it converts and de-interleaves, runs the
// processor and leaves one interleaved float block in the caller's buffer. One- and
// two-channel input without a usable layout is copied instead, with the gain applied.
//
// Threads: used by one thread at a time (init on the thread that records the first metadata
// point, before the audio thread runs; process and the setters on the audio thread). The
// processor library has no locks; set-up of processors is serialised process-wide because the
// library's registry must not be refilled while another stream is being configured.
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
    // Sets the processor up again as init did: its filters, overlaps and reverberation forget
    // the sound it was given. The copy path keeps nothing and has nothing to do. False when the
    // new processor cannot be made (process then renders nothing).
    bool restart();
    // Replaces the map; the configured processor is not changed.
    void setMetadata(AudioMetadataMap* metadata) { metadata_ = metadata; }

    bool hasProcessor() const { return processor_ != nullptr; }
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
    bool setUpProcessor(int sampleRate);

    MemoryAllocator* allocator_;
    AudioMetadataMap* metadata_;
    vekaudioprocessor::ISpatialProcessor* processor_ = nullptr;
    vekaudioprocessor::IStream* stream_ = nullptr;
    vekaudioprocessor::IChannelControl* outputControl_ = nullptr;
    vekaudioprocessor::IAutomaticGainControl* gainControl_ = nullptr;
    vekaudioprocessor::IListenerControl* listener_ = nullptr;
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

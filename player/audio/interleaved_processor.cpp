/*
 * Converts blocks of interleaved 16-bit samples to float output, either through a spatial
 * processor chain or by a plain copy for mono and stereo. The constructor allocates one plane per
 * input channel; init then picks a routing from the metadata or the channel count and builds the
 * chain if one is needed. Routing fills inputPointers_, which says which plane feeds each
 * processor input, and process splits samples into the planes before running the chain. A
 * replacement chain can be built with makeChain while the current one stays in place, then swapped
 * in by adoptChain.
 */
#include "player/audio/interleaved_processor.h"

#include <cstring>
#include <mutex>

#include "player/audio/channel_layout_tables.h"
#include "vekaudioprocessor/spatial_processor.h"

namespace ZEL {
namespace {

using vekaudioprocessor::LoudspeakerConfig;
using vekaudioprocessor::SP_ERROR_NONE;

// Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
constexpr float kInt16Scale = 1.0f / 32768.0f;  // 2^-15
constexpr int kStreamMicrophoneArray = 0;
constexpr int kStreamChannelBed = 2;

// Every set-up refills the processor library's registry, which the library does not guard: two
// set-ups (the reader threads of two players opening files, a flush's chain for the next run)
// must not overlap. Only set-ups take it, never the audio thread.
std::mutex gProcessorSetupLock;

// planes[i] is the input plane that feeds processor input i, and routed may be smaller than
// channels. For 6 PCM channels, {0, 1, 2, 4, 5} leaves out plane 3, the LFE. Plane numbers must
// stay below channels, and inputPointers_ must have room for the largest routed count, 14.
struct CountRouting {
    int channels;
    int input;  // -1 any, 0 AAC, 1 PCM
    const char* layout;
    int routed;
    int planes[14];
};

// Channel orders of plain channel counts (no metadata, or a record without microphones). AAC
// decodes 5.1 centre first; PCM carries it in file order with the LFE fourth.
const CountRouting kCountRoutings[] = {
    {4, -1, "four_dot_0_vek", 4, {0, 1, 2, 3}},
    {5, -1, "five_dot_0_vek", 5, {0, 1, 2, 3, 4}},
    {6, 1, "five_dot_0_vek", 5, {0, 1, 2, 4, 5}},
    {6, 0, "five_dot_0_vek", 5, {1, 2, 0, 3, 4}},
    {7, -1, "seven_dot_0_vek", 7, {0, 1, 2, 3, 4, 5, 6}},
    {8, 1, "seven_dot_0_vek", 7, {0, 2, 1, 4, 5, 6, 7}},
    {8, 0, "eight_dot_0_vek", 8, {0, 1, 2, 3, 4, 5, 6, 7}},
    {10, -1, "ten_dot_0_vek", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {13, -1, "thirteen_dot_0_vek", 13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    {14, -1, "fourteen_dot_0_vek", 14, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
};

// Six and eight outputs use the five and seven speaker layouts. Null means the count has no
// layout, and setUpChain then fails.
const char* loudspeakerLayoutFor(int outputChannels) {
    switch (outputChannels) {
        case 2:
            return "two_dot_0_vek";
        case 4:
            return "four_dot_0_vek";
        case 5:
        case 6:
            return "five_dot_0_vek";
        case 7:
        case 8:
            return "seven_dot_0_vek";
        case 10:
            return "ten_dot_0_vek";
        case 13:
            return "thirteen_dot_0_vek";
        case 14:
            return "fourteen_dot_0_vek";
        default:
            return nullptr;
    }
}

}  // namespace

// Allocation failures are not reported here: init checks the planes and refuses to start. Negative
// counts become 0, which init also refuses. inputPointers_ starts as channel i from plane i, and
// routings that set no pointers rely on that. The metadata map is kept by pointer and read during
// init, so it must live until then.
InterleavedProcessor::InterleavedProcessor(AudioMetadataMap* metadata, int outputMode,
                                           int16_t inputChannels, int blockSize)
    : allocator_(currentAllocator()),
      metadata_(metadata),
      inputChannels_(inputChannels > 0 ? inputChannels : 0),
      blockSize_(blockSize > 0 ? blockSize : 0),
      outputMode_(outputMode) {
    inputLayout_ = new LoudspeakerConfig();
    for (float*& p : inputPointers_) p = nullptr;
    if (inputChannels_ > 0) {
        planes_ = static_cast<float**>(allocator_->allocate(sizeof(float*) * inputChannels_, 8));
        if (planes_) {
            for (int c = 0; c < inputChannels_; ++c) {
                planes_[c] = static_cast<float*>(
                    allocateNonZero(allocator_, sizeof(float) * uint64_t(blockSize_), 32));
                if (planes_[c]) std::memset(planes_[c], 0, sizeof(float) * blockSize_);
                if (c < kMaxRoutedChannels) inputPointers_[c] = planes_[c];
            }
        }
    }
    outputPointer_ = static_cast<float**>(allocator_->allocate(sizeof(float*), 8));
    if (outputPointer_) outputPointer_[0] = nullptr;
}

InterleavedProcessor::~InterleavedProcessor() {
    // The chain goes first because its library objects were given pointers to the planes and to
    // outputPointer_.
    freeChain(chain_);
    if (planes_) {
        for (int c = 0; c < inputChannels_; ++c) freeNonNull(allocator_, planes_[c]);
        allocator_->free(planes_);
    }
    freeNonNull(allocator_, outputPointer_);
    delete inputLayout_;
}

// Finds the plane by comparing pointers: with 6 AAC channels, input 0 is fed by plane 1. The
// answer is -1 for an index out of range or an input without a plane. Inputs past routedChannels_
// still show the constructor's order.
int InterleavedProcessor::planeForChannel(int i) const {
    if (i < 0 || i >= kMaxRoutedChannels || !planes_) return -1;
    for (int c = 0; c < inputChannels_; ++c) {
        if (planes_[c] == inputPointers_[i]) return c;
    }
    return -1;
}

// Places channels from a defined speaker list or from one map entry per channel. Positions collect
// in a working layout first, because the number of placed channels is known only at the end. A
// code without a list places none, so init then builds no chain.
bool InterleavedProcessor::routeChannelLayout(AudioMetadataMap* map,
                                              const AudioChannelLayout& first) {
    LoudspeakerConfig working;
    working.SetChannelCount(inputChannels_);
    int e = 0;
    const int limit = inputChannels_ < kMaxRoutedChannels ? inputChannels_ : kMaxRoutedChannels;
    if (first.definedLayout > 0) {
        const DefinedLayout list = definedLayoutSpeakers(first.definedLayout);
        // Omitted channels are absent from the stream; every present channel, the LFE
        // included, occupies the next plane.
        int plane = 0;
        for (int i = 0; i < list.count && e < limit; ++i) {
            if (isChannelOmitted(first.omittedChannels, i)) continue;
            // The plane is taken before the LFE test so that later speakers stay aligned. In
            // layout 18 the LFE uses plane 7, so the next speaker reads plane 8 but becomes input
            // 7.
            const int from = plane++;
            if (list.speakers[i].lfe) continue;
            if (from >= inputChannels_) break;
            working.SetLoudspeakerPosition(e, list.speakers[i].azimuthDeg,
                                           list.speakers[i].elevationDeg);
            inputPointers_[e] = planes_[from];
            ++e;
        }
    } else {
        int j = 0;
        // Entry j describes plane j. The loop header advances j, so entries passed over by
        // continue still use up their plane, while e counts only placed channels.
        for (auto it = map->begin(); it != map->end() && e < limit; it = map->next(it), ++j) {
            if (j >= inputChannels_) break;
            const AudioMetadataContainer* c = it.value();
            if (!c) continue;
            const AudioChannelLayout& r = c->channelLayout();
            double az = 0, el = 0;
            if (r.speakerPosition < kSpeakerPositionCodes) {
                const SpeakerDirection d = speakerPositionDirection(r.speakerPosition);
                if (d.lfe || d.skipped) continue;
                az = d.azimuthDeg;
                el = d.elevationDeg;
            } else if (r.speakerPosition == kExplicitSpeakerPosition) {
                az = r.azimuthDeg;
                el = r.elevationDeg;
            } else {
                continue;
            }
            // Directions outside the library's range are refused there; the channel is not
            // placed then.
            if (working.SetLoudspeakerPosition(e, az, el) != SP_ERROR_NONE) continue;
            inputPointers_[e] = planes_[j];
            ++e;
        }
    }
    inputLayout_->SetChannelCount(e);
    for (int i = 0; i < e; ++i) {
        double az = 0, el = 0;
        working.LoudspeakerPosition(i, az, el);
        inputLayout_->SetLoudspeakerPosition(i, az, el);
    }
    routedChannels_ = e;
    return true;
}

// Mono and stereo take the copy path, and only for two outputs. Other counts need a row in the
// table, where the first match wins; a count without one, such as 3, returns false and makes init
// fail.
bool InterleavedProcessor::routeByChannelCount(bool pcmInput, bool* copyPath) {
    streamType_ = kStreamChannelBed;
    if (outputMode_ == kOutputModeLoudspeakers) return false;
    if (inputChannels_ == 1 || inputChannels_ == 2) {
        if (outputChannels_ != 2) return false;
        *copyPath = true;
        return true;
    }
    for (const CountRouting& r : kCountRoutings) {
        if (r.channels != inputChannels_) continue;
        if (r.input >= 0 && r.input != (pcmInput ? 1 : 0)) continue;
        inputLayout_->SetLayout(r.layout);
        for (int i = 0; i < r.routed; ++i) inputPointers_[i] = planes_[r.planes[i]];
        routedChannels_ = r.routed;
        return true;
    }
    return false;
}

// Only the first map entry decides the kind. No map, an empty map or a null first entry all fall
// back to routing by channel count.
bool InterleavedProcessor::chooseRouting(bool pcmInput, bool* copyPath) {
    *copyPath = false;
    AudioMetadataContainer* first = nullptr;
    if (metadata_) {
        auto it = metadata_->begin();
        if (it != metadata_->end()) first = it.value();
    }
    const int kind = first ? first->kind() : AudioMetadataContainer::kCameraRecord;
    switch (kind) {
        case AudioMetadataContainer::kCameraRecord:
            return routeByChannelCount(pcmInput, copyPath);
        case AudioMetadataContainer::kChannelLayout:
            streamType_ = kStreamChannelBed;
            if (outputMode_ == kOutputModeLoudspeakers) return false;
            return routeChannelLayout(metadata_, first->channelLayout());
        case AudioMetadataContainer::kCameraRecordFlagged:
            // The stream carries no device name: the processor library refuses microphone
            // arrays without one, so this set-up fails and the track stays silent.
            streamType_ = kStreamMicrophoneArray;
            inputLayout_->SetLayout("");
            routedChannels_ =
                inputChannels_ < kMaxRoutedChannels ? inputChannels_ : kMaxRoutedChannels;
            return true;
        default:
            *copyPath = true;
            return true;
    }
}

// Builds into the given chain and leaves the object's own members alone, so chain_ is not
// disturbed. On failure the chain may be half built and the caller must free it. The error is
// written only when a Configure call returns a code; other failures leave it as it was.
bool InterleavedProcessor::setUpChain(Chain* chain, int* error) const {
    using namespace vekaudioprocessor;
    std::lock_guard<std::mutex> setup(gProcessorSetupLock);
    SpatialProcessorInit();
    // Stored in the chain at once so that freeChain can release it if a later step fails.
    chain->processor = CreateProcessor();
    ISpatialProcessor* processor = chain->processor;
    if (!processor) return false;
    SpatialProcessorConfig config;
    // The processor sees only the routed channels, which can be fewer than the stream carries.
    config.maxInputChannels = routedChannels_;
    config.outputChannels = outputChannels_;
    config.reserved = 0;
    config.outputMode = outputMode_;
    config.blockSize = blockSize_;
    config.sampleRate = sampleRate_;
    if (outputMode_ == 0 || outputMode_ == kOutputModeListener) {
        config.outputLayout.SetLayout("");
    } else if (outputMode_ == kOutputModeLoudspeakers) {
        const char* name = loudspeakerLayoutFor(outputChannels_);
        if (!name) return false;
        config.outputLayout.SetLayout(name);
    } else {
        return false;
    }
    SP_ERROR r = processor->Configure(config);
    if (r != SP_ERROR_NONE) {
        *error = r;
        return false;
    }
    StreamConfig streamConfig;
    streamConfig.SetDeviceName("");
    streamConfig.channelCount = routedChannels_;
    streamConfig.sampleFormat = 1;
    streamConfig.streamType = streamType_;
    streamConfig.inputLayout = *inputLayout_;
    chain->stream = processor->CreateStream();
    if (!chain->stream) return false;
    r = chain->stream->Configure(streamConfig);
    if (r != SP_ERROR_NONE) {
        *error = r;
        return false;
    }
    chain->listener = processor->GetListenerControl();
    // Head rotation is needed only in listener mode; in other modes a null control is accepted and
    // the angle setters skip it.
    if (!chain->listener && outputMode_ == kOutputModeListener) return false;
    if (processor->HasAutomaticGainControl()) {
        chain->gainControl = processor->GetAutomaticGainControl();
        if (chain->gainControl) chain->gainControl->SetMode(1);
    }
    chain->outputControl = processor->GetOutputChannelControl();
    // Required because setGain and setMute use it without a null check.
    return chain->outputControl != nullptr;
}

// Returns a chain owned by the caller, or null with the library's code in error, 0 if there was
// none. Gain, mute and angles set earlier reached only chain_, so they must be set again once the
// new chain is adopted.
InterleavedProcessor::Chain* InterleavedProcessor::makeChain(int* error) const {
    int refused = 0;
    Chain* chain = nullptr;
    // Only once init set a processor up: the copy path has no chain.
    if (processorPath_) {
        chain = createObject<Chain>(allocator_);
        if (chain && !setUpChain(chain, &refused)) {
            freeChain(chain);
            chain = nullptr;
        }
    }
    if (error) *error = refused;
    return chain;
}

// Hands the previous chain to the caller, who must free it. A null argument keeps the current
// chain. chain_ is a plain pointer that process and the setters read, so the swap must not overlap
// them.
InterleavedProcessor::Chain* InterleavedProcessor::adoptChain(Chain* fresh) {
    if (!fresh) return nullptr;
    Chain* before = chain_;
    chain_ = fresh;
    return before;
}

// Accepts null and half-built chains, whose processor may still be null.
void InterleavedProcessor::freeChain(Chain* chain) const {
    if (!chain) return;
    if (chain->processor) {
        chain->processor->Reset();
        chain->processor->Release();
    }
    destroyObject(allocator_, chain);
}

// Call it once, before process: it assigns chain_ without looking at an earlier one. setupError_
// is set only when building the chain fails, not when planes are missing or no routing fits.
bool InterleavedProcessor::init(int16_t outputChannels, int sampleRate, bool pcmInput) {
    outputChannels_ = outputChannels;
    sampleRate_ = sampleRate;
    if (!planes_ || !outputPointer_ || inputChannels_ == 0) return false;
    for (int c = 0; c < inputChannels_; ++c) {
        if (!planes_[c]) return false;
    }
    bool copyPath = false;
    if (!chooseRouting(pcmInput, &copyPath)) return false;
    // Success without a chain: process then copies, and processorPath_ stays unset so makeChain
    // builds nothing.
    if (copyPath || routedChannels_ <= 0) return true;
    Chain* chain = createObject<Chain>(allocator_);
    int refused = 0;
    if (!chain || !setUpChain(chain, &refused)) {
        freeChain(chain);
        setupError_ = refused != 0 ? refused : vekaudioprocessor::SP_ERROR_PROCESSOR;
        return false;
    }
    chain_ = chain;
    processorPath_ = true;
    return true;
}

// Takes n samples, not frames, and cuts them to one block. Returns the floats written: with a
// chain always a full block, outputChannels_ x blockSize_, however short the input. The output
// buffer must hold that much, or two floats per sample for mono copies.
uint64_t InterleavedProcessor::process(uint64_t n, const int16_t* input, float* output) {
    const uint64_t channels = uint64_t(inputChannels_);
    const uint64_t blockSamples = uint64_t(blockSize_) * channels;
    if (n > blockSamples) n = blockSamples;
    if (chain_) {
        // With 6 channels and n = 3002, frames is 500 and partial 2: planes 0 and 1 get a sample
        // at frame 500, planes 2 to 5 get zero there, and silence starts at 501. Without this the
        // previous block's samples would sound again.
        const uint64_t frames = channels ? n / channels : 0;
        const uint64_t partial = channels ? n % channels : 0;
        for (uint64_t i = 0; i < n; ++i) {
            planes_[i % channels][i / channels] = float(input[i]) * kInt16Scale;
        }
        // The rest of a partial last frame and every later frame are silence.
        for (uint64_t c = partial; c < channels && partial != 0; ++c) planes_[c][frames] = 0.0f;
        const uint64_t firstSilent = frames + (partial ? 1 : 0);
        for (uint64_t c = 0; c < channels; ++c) {
            for (uint64_t f = firstSilent; f < uint64_t(blockSize_); ++f) planes_[c][f] = 0.0f;
        }
        outputPointer_[0] = output;
        // Buffers are passed on every block, so a newly adopted chain has them before its first
        // Process.
        chain_->stream->SetInputBuffer(inputPointers_);
        chain_->processor->SetOutputBuffer(outputPointer_);
        chain_->processor->Process();
        return uint64_t(outputChannels_) * uint64_t(blockSize_);
    }
    // The copy path applies the gain itself; with a chain, the output control does it.
    const float scale = gain_ * kInt16Scale;
    // Each mono sample goes to both left and right, so n samples become 2 * n floats.
    if (inputChannels_ == 1) {
        for (uint64_t i = 0; i < n; ++i) output[2 * i] = output[2 * i + 1] = input[i] * scale;
        return 2 * n;
    }
    if (inputChannels_ == 2) {
        for (uint64_t i = 0; i < n; ++i) output[i] = input[i] * scale;
        return n;
    }
    return 0;
}

// Keeps the gain for the copy path and also passes it to the chain if there is one.
void InterleavedProcessor::setGain(double gain) {
    gain_ = static_cast<float>(gain);
    if (chain_) chain_->outputControl->SetMasterGain(gain);
}

void InterleavedProcessor::setMute(bool mute) {
    if (chain_) chain_->outputControl->SetMasterMute(mute);
}

// Does nothing without a chain or a listener control, as do the pitch and roll setters.
void InterleavedProcessor::setYaw(double degrees) {
    if (chain_ && chain_->listener) chain_->listener->SetYaw(degrees);
}
void InterleavedProcessor::setPitch(double degrees) {
    if (chain_ && chain_->listener) chain_->listener->SetPitch(degrees);
}
void InterleavedProcessor::setRoll(double degrees) {
    if (chain_ && chain_->listener) chain_->listener->SetRoll(degrees);
}

}  // namespace ZEL

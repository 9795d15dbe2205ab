#pragma once
// The metadata renderer: the layer between the exported decoders and the processing library.
// It reads the stream's metadata configuration once, creates and configures the synthesis
// processor that renders the transport channels (kind 9 for eight channels on headphones, kind
// 12 for other transports, kind 10 for loudspeakers), feeds it one block at a time with that
// block's metadata and forwards the listener's head orientation.
//
// One thread uses a renderer at a time; no locks, no threads of its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "vrprocessor/framework/base_processor.h"

namespace vraudio {

// Results of init and process.
constexpr int kVrOk = 0;
constexpr int kVrNotReady = -1;          // process: not initialised; init: processor refused
constexpr int kVrConfigUnreadable = -2;  // init: configuration not readable, mismatched or unusable
constexpr int kVrBlockUnreadable = -3;   // process: metadata missing or not readable
constexpr int kVrNoBuffers = -4;         // process: input or output null
constexpr int kVrBlockLengthZero = -5;   // init
constexpr int kVrNoLayout = -6;          // init: loudspeaker layout not found or of another count

// Copied by init.
struct VRDecoderConfig {
    int sampleRate = 0;         // Hz
    int transportChannels = 0;  // input channels
    int outputChannels = 0;
    const char* layoutName = nullptr;  // loudspeaker layout, may be null; used during init only
    int loudspeakers = 0;              // 1 loudspeaker output, 0 binaural
    const uint8_t* metadataConfig = nullptr;
    int metadataConfigLength = 0;  // bytes
};

class VRDecoder {
public:
    virtual ~VRDecoder() = default;
    // Reads the configuration and builds the processor. Writes the block length (frames per
    // process) to *blockLength, also on failure (then the previous or default value).
    virtual int init(const VRDecoderConfig& config, int* blockLength) = 0;
    // Renders one block: `interleaved` holds blockLength frames of the transport channels,
    // `output` receives blockLength frames of the output channels, interleaved floats.
    // `metadata` is the block's metadata bitstream of `length` bytes. When it cannot be read the
    // block is still rendered, with the previous block's directions, and kVrBlockUnreadable
    // says so.
    virtual int process(const float* interleaved, void* output, const uint8_t* metadata,
                        int length) = 0;
    // Head orientation in degrees; false when not initialised or without listener control.
    virtual bool setOrientation(double yawDeg, double pitchDeg, double rollDeg) = 0;
};

// Drives one processor: the planes, the output pointer array and the listener control.
class VRBaseDecoder : public VRDecoder {
public:
    ~VRBaseDecoder() override;
    bool setOrientation(double yawDeg, double pitchDeg, double rollDeg) override;

    int blockLength() const { return blockLength_; }
    // The processor, for inspection (tests); null before a successful init.
    vrprocessor::BaseProcessor* processor() const { return processor_; }

protected:
    // Frames per block until a configuration sets it.
    static constexpr int kDefaultBlockLength = 512;

    // Creates, configures and attaches the processor of `kind` for config_ and blockLength_,
    // releasing what a previous configuration made. A processor already built the same way
    // (kind, channels, block length, rate and layout) is kept as it is: a new configuration
    // reaches it through its metadata control, as it would mid-stream. Only a renderer
    // initialised more than once sees this (the fuzz target, to keep set-up cheap).
    int createProcessor(int kind);
    // Deinterleaves one block into the planes and processes it into `output`.
    int render(const float* interleaved, void* output);
    void release();

    VRDecoderConfig config_;
    bool initialised_ = false;
    int blockLength_ = kDefaultBlockLength;

private:
    std::vector<std::vector<float>> planes_;  // transport channels x blockLength
    std::vector<float*> planePointers_;
    std::vector<float*> outputPointers_;  // output channels, entry 0 the interleaved block
    struct ProcessorShape {
        int kind = -1;
        int inputs = 0;
        int outputs = 0;
        int blockLength = 0;
        int sampleRate = 0;
        const void* layout = nullptr;  // the loudspeaker layout's table entry
        bool operator==(const ProcessorShape& o) const {
            return kind == o.kind && inputs == o.inputs && outputs == o.outputs &&
                   blockLength == o.blockLength && sampleRate == o.sampleRate && layout == o.layout;
        }
    };
    ProcessorShape shape_;  // of processor_
    std::unique_ptr<vrprocessor::IProcessor> owner_;
    vrprocessor::BaseProcessor* processor_ = nullptr;
    vrprocessor::IListenerControl* listener_ = nullptr;  // owned by the processor, may be null
};

class VRDecoderFactory {
public:
    virtual ~VRDecoderFactory() = default;
    virtual VRDecoder* create() = 0;
};

// A new renderer of `id` (0: the spatial-capture metadata renderer), or null for any other id.
// The first call fills the processing library's processor registry, exactly once.
VRDecoder* createVRDecoder(int id);

}  // namespace vraudio

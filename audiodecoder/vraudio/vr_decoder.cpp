/*
 * Creates renderers by id and drives the one synthesis processor behind each of them. A derived
 * renderer fills in the configuration and block length, has the processor built, then renders
 * block by block: interleaved input is split into one plane per channel, and the processor reads
 * the planes through an array of pointers. The planes, those pointers and the borrowed processor
 * and listener pointers are made together and dropped together, so none outlives what it points
 * to.
 */
#include "audiodecoder/vraudio/vr_decoder.h"

#include <map>
#include <mutex>
#include <new>

#include "audiodecoder/vraudio/decoder_layouts.h"
#include "audiodecoder/vraudio/vr_spac_meta_decoder.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vraudio {
namespace {

// The id of the spatial-capture metadata renderer.
constexpr int kSpacMetaDecoderId = 0;

class VRSpacMetaDecoderFactory final : public VRDecoderFactory {
public:
    // A failed allocation gives null, the same answer as an unknown id, so a caller has one check
    // to make.
    VRDecoder* create() override { return new (std::nothrow) VRSpacMetaDecoder(); }
};

// The map only borrows the factory; both are statics, so the pointer stays valid between calls.
const std::map<int, VRDecoderFactory*>& decoder_factories() {
    static VRSpacMetaDecoderFactory spac;
    static const std::map<int, VRDecoderFactory*> factories{{kSpacMetaDecoderId, &spac}};
    return factories;
}

}  // namespace

VRDecoder* createVRDecoder(int id) {
    // Filling the registry empties it first, so it must happen once, before any processor is
    // made, even when decoders are created on several threads.
    static std::once_flag registryFilled;
    std::call_once(registryFilled, [] { vrprocessor::ProcessorRegistry::Initialize(); });
    const auto& factories = decoder_factories();
    const auto it = factories.find(id);
    return it == factories.end() ? nullptr : it->second->create();
}

VRBaseDecoder::~VRBaseDecoder() {
    release();
}

// Clears the borrowed pointers along with their owner, and the shape too, so that no later set-up
// takes the processor for one it can keep. The block length stays, because init reports it even
// after a failure.
void VRBaseDecoder::release() {
    initialised_ = false;
    shape_ = ProcessorShape();
    listener_ = nullptr;
    processor_ = nullptr;
    owner_.reset();
    planes_.clear();
    planePointers_.clear();
    outputPointers_.clear();
}

int VRBaseDecoder::createProcessor(int kind) {
    const DecoderLayout* layout =
        config_.loudspeakers == 1 ? find_decoder_layout(config_.layoutName, config_.outputChannels)
                                  : nullptr;
    const ProcessorShape shape{kind,         config_.transportChannels, config_.outputChannels,
                               blockLength_, config_.sampleRate,        layout};
    if (processor_ && shape == shape_) return kVrOk;
    release();
    vrprocessor::ProcessorConfig pc;
    pc.inputChannels = config_.transportChannels;
    pc.outputChannels = config_.outputChannels;
    pc.formatOk = 1;
    pc.reservedSet = 0;
    pc.blockSize = blockLength_;
    pc.sampleRate = config_.sampleRate;
    vrprocessor::LoudspeakerSetup::Create(pc.outputSetup, 0);
    if (config_.loudspeakers == 1) {
        if (!layout) return kVrNoLayout;
        if (vrprocessor::LoudspeakerSetup::Create(pc.outputSetup, layout->count) != 0)
            return kVrNoLayout;
        for (int i = 0; i < layout->count; ++i)
            pc.outputSetup->SetPosition(i, layout->azimuthDeg[i], layout->elevationDeg[i]);
    }
    // The cast gives null both when nothing was created and when the object is of another type, so
    // one test below covers both.
    owner_.reset(vrprocessor::ProcessorRegistry::Create(kind));
    processor_ = dynamic_cast<vrprocessor::BaseProcessor*>(owner_.get());
    if (!processor_ || processor_->Configure(pc) != 0) {
        release();
        return kVrNotReady;
    }
    listener_ = processor_->GetListenerControl();
    if (kind == vrprocessor::kSpacSynthesisProcessorLC) {
        // The low-complexity renderer limits its output to [-1, 1] in mode 1.
        if (vrprocessor::IAgcControl* agc = processor_->GetAgcControl()) agc->SetMode(1);
    }
    planes_.assign(config_.transportChannels, std::vector<float>(blockLength_, 0.0f));
    // The pointers stay valid because the planes are not resized until release, which clears both.
    for (auto& plane : planes_) planePointers_.push_back(plane.data());
    outputPointers_.assign(config_.outputChannels, nullptr);
    // Recorded last: a set-up that failed earlier leaves the default kind of -1, and the next one
    // builds afresh.
    shape_ = shape;
    return kVrOk;
}

int VRBaseDecoder::render(const float* interleaved, void* output) {
    if (!interleaved || !output) return kVrNoBuffers;
    const int channels = config_.transportChannels;
    for (int c = 0; c < channels; ++c) {
        float* plane = planes_[c].data();
        // With 2 channels, frame 3 of channel 1 is read from index 3 * 2 + 1 = 7.
        for (int i = 0; i < blockLength_; ++i) plane[i] = interleaved[i * channels + c];
    }
    processor_->SetInput(planePointers_.data());
    outputPointers_[0] = static_cast<float*>(output);
    processor_->SetOutput(outputPointers_.data());
    processor_->Process();
    return kVrOk;
}

bool VRBaseDecoder::setOrientation(double yawDeg, double pitchDeg, double rollDeg) {
    if (!initialised_ || !listener_) return false;
    listener_->SetYaw(yawDeg);
    listener_->SetPitch(pitchDeg);
    listener_->SetRoll(rollDeg);
    return true;
}

}  // namespace vraudio

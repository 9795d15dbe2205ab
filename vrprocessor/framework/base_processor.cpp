/*
 * Carries a processor from configuration to release and leaves the engines and the rendering to
 * derived classes. Configure checks the request, builds the controls that the kind's capabilities
 * declare and then calls Init; Process runs DoProcess and passes the finished block through
 * vector_copy_sound. The control pointers are the shared state: Configure fills them, the getters
 * hand them out, and ReleaseControls or the destructor deletes them. SetOutput has to follow
 * Configure, which drops the output pointer.
 */
#include "vrprocessor/framework/base_processor.h"

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/vector_ops.h"

namespace vrprocessor {
namespace {

// The new object is built before the call, so an allocation that throws leaves the old one in its
// slot. T is deduced from both arguments, which is why callers cast nullptr to the control's type.
template <typename T>
void replace(T*& slot, T* fresh) {
    delete slot;
    slot = fresh;
}

}  // namespace

void* BaseProcessor::operator new(std::size_t bytes) {
    void* p = aligned_alloc32(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// Returning null makes a nothrow new expression skip the constructor and yield null.
void* BaseProcessor::operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return aligned_alloc32(bytes);
}

void BaseProcessor::operator delete(void* p) noexcept {
    aligned_free(p);
}

// The language calls this form when a constructor throws inside a nothrow new expression; without
// it that memory would leak.
void BaseProcessor::operator delete(void* p, const std::nothrow_t&) noexcept {
    aligned_free(p);
}

int BaseProcessor::Process() {
    const int result = DoProcess();
    // A failed block is left as it is. The count covers interleaved samples: 512 frames of 2
    // channels make 1024 floats, copied onto themselves.
    if (result == 0 && output_ && output_[0])
        vector_copy_sound(output_[0], output_[0], config_.blockSize * config_.outputChannels);
    return result;
}

// After ReleaseControls the pointers are null, so deleting them again here does nothing.
BaseProcessor::~BaseProcessor() {
    replace(agc_, static_cast<AgcControl*>(nullptr));
    replace(synthesis_, static_cast<SynthesisMetadataControl*>(nullptr));
    replace(analysis_, static_cast<AnalysisMetadataControl*>(nullptr));
    replace(listener_, static_cast<ListenerControl*>(nullptr));
    replace(output_control_, static_cast<OutputControl*>(nullptr));
    replace(inputSpatial_, static_cast<InputSpatialControl*>(nullptr));
    replace(input_, static_cast<InputControl*>(nullptr));
}

int BaseProcessor::Configure(const ProcessorConfig& config) {
    const int refused = CheckConfig(config);
    if (refused != 0) return refused;

    // A refusal above leaves the earlier setup and its flag untouched; from here on the flag stays
    // false unless Init succeeds.
    configured_ = false;
    config_ = config;
    output_ = nullptr;
    gain_ = 0.0f;

    // Controls are replaced one by one, so a processor configured again keeps no stale state.
    if (HasInputControl()) replace(input_, new InputControl(config_.inputChannels));
    if (HasInputSpatialControl())
        replace(inputSpatial_, new InputSpatialControl(config_.inputChannels));
    if (HasOutputControl()) replace(output_control_, new OutputControl(config_.outputChannels));
    if (HasListenerControl()) replace(listener_, new ListenerControl);
    if (HasAnalysisMetadataControl()) replace(analysis_, new AnalysisMetadataControl);
    if (HasSynthesisMetadataControl()) replace(synthesis_, new SynthesisMetadataControl);
    if (HasAgcControl()) replace(agc_, new AgcControl);

    // Init runs last so that it can already reach the new controls.
    const int result = Init(config_);
    if (result == 0) configured_ = true;
    return result;
}

void BaseProcessor::ReleaseControls() {
    replace(input_, static_cast<InputControl*>(nullptr));
    replace(inputSpatial_, static_cast<InputSpatialControl*>(nullptr));
    replace(output_control_, static_cast<OutputControl*>(nullptr));
    replace(listener_, static_cast<ListenerControl*>(nullptr));
    replace(analysis_, static_cast<AnalysisMetadataControl*>(nullptr));
    replace(synthesis_, static_cast<SynthesisMetadataControl*>(nullptr));
    replace(agc_, static_cast<AgcControl*>(nullptr));
}

// The pointer dies with the next accepted Configure or with ReleaseControls, so callers must fetch
// it again afterwards.
IChannelControl* BaseProcessor::GetInputControl() {
    return HasInputControl() ? input_ : nullptr;
}
IInputSpatialControl* BaseProcessor::GetInputSpatialControl() {
    return HasInputSpatialControl() ? inputSpatial_ : nullptr;
}
IChannelControl* BaseProcessor::GetOutputControl() {
    return HasOutputControl() ? output_control_ : nullptr;
}
IListenerControl* BaseProcessor::GetListenerControl() {
    return HasListenerControl() ? listener_ : nullptr;
}
IAnalysisMetadataControl* BaseProcessor::GetAnalysisMetadataControl() {
    return HasAnalysisMetadataControl() ? analysis_ : nullptr;
}
ISynthesisMetadataControl* BaseProcessor::GetSynthesisMetadataControl() {
    return HasSynthesisMetadataControl() ? synthesis_ : nullptr;
}
IAgcControl* BaseProcessor::GetAgcControl() {
    return HasAgcControl() ? agc_ : nullptr;
}

// Looked up through the virtual kind() on each call, so a derived class that overrides kind() sets
// all its capabilities at once.
bool BaseProcessor::HasInputControl() const {
    return processor_capabilities(kind()).input;
}
bool BaseProcessor::HasInputSpatialControl() const {
    return processor_capabilities(kind()).inputSpatial;
}
bool BaseProcessor::HasOutputControl() const {
    return processor_capabilities(kind()).output;
}
bool BaseProcessor::HasListenerControl() const {
    return processor_capabilities(kind()).listener;
}
bool BaseProcessor::HasAnalysisMetadataControl() const {
    return processor_capabilities(kind()).analysisMetadata;
}
bool BaseProcessor::HasSynthesisMetadataControl() const {
    return processor_capabilities(kind()).synthesisMetadata;
}
bool BaseProcessor::HasAgcControl() const {
    return processor_capabilities(kind()).agc;
}

int BaseProcessor::CheckConfig(const ProcessorConfig& config) {
    return processor_check_config(kind(), config);
}

}  // namespace vrprocessor

// The exported free functions and the interfaces' out-of-line members (which anchor their
// virtual tables in this library).
#include <new>

#include "audioprocessor/spatial_processor.h"
#include "vekaudioprocessor/spatial_processor.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vekaudioprocessor {
namespace {

// The comment on ISpatialProcessor::Version in the public header quotes this string, so change
// both together.
constexpr const char* kVersion = "VekAudioSDK-1.1.4-HEAD-2d3766f";

}  // namespace

// The registry reports only success or failure, so SP_ERROR_INIT is the one failure a host can see
// here.
SP_ERROR SpatialProcessorInit() {
    return vrprocessor::ProcessorRegistry::Initialize() ? SP_ERROR_NONE : SP_ERROR_INIT;
}

ISpatialProcessor* CreateProcessor() {
    // With the nothrow form a failed allocation yields null instead of std::bad_alloc, so callers
    // test the pointer.
    return new (std::nothrow) spatialprocessorint::SpatialProcessor;
}

const char* ISpatialProcessor::Version() {
    return kVersion;
}

// In each interface the destructor is the only virtual function that is not pure, so defining it
// here is what fixes the place of the virtual table.
ISpatialProcessor::ISpatialProcessor() = default;
ISpatialProcessor::~ISpatialProcessor() = default;
IStream::IStream() = default;
IStream::~IStream() = default;
IChannelControl::IChannelControl() = default;
IChannelControl::~IChannelControl() = default;
IListenerControl::IListenerControl() = default;
IListenerControl::~IListenerControl() = default;
IPositionControl::IPositionControl() = default;
IPositionControl::~IPositionControl() = default;
IAutomaticGainControl::IAutomaticGainControl() = default;
IAutomaticGainControl::~IAutomaticGainControl() = default;

}  // namespace vekaudioprocessor

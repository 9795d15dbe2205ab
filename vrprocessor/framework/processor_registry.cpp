/*
 * Creates processors by kind from one process-wide map of factories. RegisterAll or Initialize
 * must fill the map before Create can find a built-in kind, and Register can then add or replace
 * entries. No method takes a lock, so the map must not be changed while another thread uses it.
 */
#include "vrprocessor/framework/processor_registry.h"

#include <new>
#include <utility>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/processors/binaural/binaural_processor.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_processor.h"
#include "vrprocessor/processors/bypass_processor.h"
#include "vrprocessor/processors/sh/ls_sh_processor.h"
#include "vrprocessor/processors/sh/ls_spac_sh_processor.h"
#include "vrprocessor/processors/sh/sh_binaural_processor.h"
#include "vrprocessor/processors/spac/ls_spac_processor.h"
#include "vrprocessor/processors/spac/ls_spac_synthesis_processor.h"
#include "vrprocessor/processors/spac/mobile_analysis_processor.h"
#include "vrprocessor/processors/spac/spac_analysis_processor.h"
#include "vrprocessor/processors/spac/spac_processor.h"
#include "vrprocessor/processors/spac/spac_synthesis_processor.h"
#include "vrprocessor/processors/spac/spac_lc_processor.h"
#include "vrprocessor/processors/spac/spac_synthesis_lc_processor.h"

namespace vrprocessor {
namespace {

// Gives every class the same function signature, so the table can hold plain function pointers.
// Returns null when the allocation fails; otherwise the caller owns the new object.
template <typename T>
IProcessor* make() {
    // The processors' class-level nothrow allocation is 32-byte aligned; a failing constructor
    // releases the memory through the matching delete.
    return new (std::nothrow) T;
}

// The processor classes that exist in this build. A renderer lands by adding its line here.
const struct {
    int kind;
    IProcessor* (*factory)();
} kBuiltinFactories[] = {
    {kBypassProcessor, &make<BypassProcessor>},
    {kBinauralProcessor, &make<BinauralProcessor>},
    {kBinauralProcessorLC, &make<BinauralProcessorLC>},
    {kSpacProcessor, &make<SpacProcessor>},
    {kLsSpacProcessor, &make<LsSpacProcessor>},
    {kLsSpacShProcessor, &make<LsSpacShProcessor>},
    {kSpacProcessorLC, &make<SpacProcessorLC>},
    {kSpacAnalysisProcessor, &make<SpacAnalysisProcessor>},
    {kLsShProcessor, &make<LsShProcessor>},
    {kShBinauralProcessor, &make<ShBinauralProcessor>},
    {kSpacSynthesisProcessor, &make<SpacSynthesisProcessor>},
    {kLsSpacSynthesisProcessor, &make<LsSpacSynthesisProcessor>},
    {kMobileAnalysisProcessor, &make<MobileAnalysisProcessor>},
    {kSpacSynthesisProcessorLC, &make<SpacSynthesisProcessorLC>},
};

}  // namespace

// The function-local static is built on first use, so registration during static initialization
// also finds a live map.
std::map<int, ProcessorRegistry::Factory>& ProcessorRegistry::map() {
    static std::map<int, Factory> registry;
    return registry;
}

void ProcessorRegistry::RegisterAll() {
    // Clearing first drops entries added through Register, so custom factories have to be
    // registered after this call.
    map().clear();
    for (const auto& entry : kBuiltinFactories) map()[entry.kind] = entry.factory;
}

bool ProcessorRegistry::Initialize() {
    RegisterAll();
    return true;
}

IProcessor* ProcessorRegistry::Create(int kind) {
    // Uses find because operator[] would insert an empty entry for an unknown kind and change
    // Size.
    const auto it = map().find(kind);
    if (it == map().end()) return nullptr;
    return it->second();
}

void ProcessorRegistry::Register(int kind, Factory factory) {
    // Replaces the factory already stored for this kind, if there is one.
    map()[kind] = std::move(factory);
}

int ProcessorRegistry::Size() {
    return static_cast<int>(map().size());
}

void ProcessorRegistry::Clear() {
    // Create returns null for every kind until factories are registered again.
    map().clear();
}

}  // namespace vrprocessor

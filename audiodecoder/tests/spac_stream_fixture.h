#pragma once
// Spatial-capture streams for the decoder tests, made the way a capture device makes them: a
// simulated "tz1" array records a plane wave of white noise, the analysis processor (kind 8)
// turns each 512-frame block into transport audio and direction metadata, and the tools' writer
// codes the metadata into the bitstreams the decoder reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/spatial/spac_metadata_writer.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace spacdec_testing {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

struct SpacStream {
    int transportChannels = 0;
    std::vector<uint8_t> config;                // the configuration bitstream
    std::vector<std::vector<uint8_t>> blocks;   // one metadata bitstream per block
    std::vector<std::vector<float>> transport;  // per block, kBlock frames interleaved
    vrprocessor::SpacMetadataConfig metadataConfig;
    std::vector<vrprocessor::SpacBlockMetadata> blockMetadata;  // as analysed, per block
};

// `blocks` blocks of a plane wave from (azimuthDeg, elevationDeg) at RMS 0.1, analysed into
// `transportChannels` (8 or 2) transport channels. Empty config on failure.
inline SpacStream analyse_plane_wave(double azimuthDeg, double elevationDeg, int transportChannels,
                                     int blocks, uint32_t seed = 7) {
    namespace sim = vrprocessor::simulation;
    SpacStream s;
    s.transportChannels = transportChannels;
    const auto source = sim::white_noise(static_cast<std::size_t>(blocks) * kBlock, 0.1f, seed);
    const auto mics = sim::simulate_plane_wave(source, 1, azimuthDeg, elevationDeg);

    vrprocessor::ProcessorRegistry::RegisterAll();
    std::unique_ptr<vrprocessor::IProcessor> owner(
        vrprocessor::ProcessorRegistry::Create(vrprocessor::kSpacAnalysisProcessor));
    auto* analysis = dynamic_cast<vrprocessor::BaseProcessor*>(owner.get());
    vrprocessor::ProcessorConfig pc;
    pc.inputChannels = sim::kSimulatedMics;
    pc.outputChannels = transportChannels;
    pc.reservedSet = 0;
    pc.blockSize = kBlock;
    pc.sampleRate = kRate;
    pc.deviceName = "tz1";
    vrprocessor::LoudspeakerSetup::Create(pc.outputSetup, 0);
    if (!analysis || analysis->Configure(pc) != 0) return s;
    vrprocessor::IAnalysisMetadataControl* metadata = analysis->GetAnalysisMetadataControl();
    std::vector<float> out(static_cast<std::size_t>(kBlock) * transportChannels);
    float* outPointer = out.data();
    analysis->SetOutput(&outPointer);
    std::string error;
    s.metadataConfig = *metadata->GetConfiguration();
    if (!vekspatial::write_spac_config(s.metadataConfig, kBlock, &s.config, &error)) return s;
    for (int b = 0; b < blocks; ++b) {
        float* planes[sim::kSimulatedMics];
        for (int m = 0; m < sim::kSimulatedMics; ++m)
            planes[m] = const_cast<float*>(mics[m].data()) + static_cast<std::size_t>(b) * kBlock;
        analysis->SetInput(planes);
        if (analysis->Process() != 0) {
            s.config.clear();
            return s;
        }
        s.transport.push_back(out);
        s.blockMetadata.push_back(*metadata->GetBlockMetadata());
        s.blocks.emplace_back();
        vekspatial::write_spac_block(s.blockMetadata.back(), &s.blocks.back(), &error);
    }
    return s;
}

}  // namespace spacdec_testing

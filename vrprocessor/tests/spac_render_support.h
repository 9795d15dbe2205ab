#pragma once
// Shared helpers of the spatial-capture rendering tests: a processor of any SPAC kind made
// through the registry and driven block by block from whole simulated array signals, optionally
// behind a kind-8 analysis processor whose transport audio and metadata feed it in memory, as the
// spatial decoder feeds its renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vrprocessor::testing {

constexpr int kSpacRenderBlock = 512;

// A configuration of eight inputs at 48 kHz in 512-frame blocks. A setup count of 0 leaves the
// output set-up empty (the default layout for the output count).
inline ProcessorConfig spac_render_config(int outputs, const std::string& device,
                                          int setupCount = 0) {
    ProcessorConfig c;
    c.inputChannels = 8;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kSpacRenderBlock;
    c.sampleRate = 48000;
    c.deviceName = device;
    LoudspeakerSetup::Create(c.outputSetup, setupCount);
    return c;
}

// Planar signals: one vector per channel.
using Planes = std::vector<std::vector<float>>;

class SpacHarness {
public:
    SpacHarness(int kind, const ProcessorConfig& config) {
        ProcessorRegistry::RegisterAll();
        owner_.reset(ProcessorRegistry::Create(kind));
        processor_ = dynamic_cast<BaseProcessor*>(owner_.get());
        if (processor_) result_ = processor_->Configure(config);
        outputs_ = config.outputChannels;
        out_.assign(static_cast<std::size_t>(kSpacRenderBlock) * outputs_, 0.0f);
        outPointer_ = out_.data();
        if (processor_) processor_->SetOutput(&outPointer_);
    }

    SpacHarness(const SpacHarness&) = delete;  // the processor holds pointers into it
    SpacHarness& operator=(const SpacHarness&) = delete;

    int result() const { return result_; }
    BaseProcessor& processor() { return *processor_; }
    // The output block of the last Process, interleaved.
    const std::vector<float>& block() const { return out_; }
    void fill_block(float value) { std::fill(out_.begin(), out_.end(), value); }

    // Puts a kind-8 analysis processor of `device` with eight outputs in front: its metadata
    // configuration is handed over once, now; its transport and block metadata every block.
    bool attach_analysis(const std::string& device) {
        analysisOwner_.reset(ProcessorRegistry::Create(kSpacAnalysisProcessor));
        analysis_ = dynamic_cast<BaseProcessor*>(analysisOwner_.get());
        if (!analysis_ || analysis_->Configure(spac_render_config(8, device)) != 0) return false;
        transport_.assign(static_cast<std::size_t>(kSpacRenderBlock) * 8, 0.0f);
        transportPointer_ = transport_.data();
        analysis_->SetOutput(&transportPointer_);
        transportPlanes_.assign(8, std::vector<float>(kSpacRenderBlock));
        ISynthesisMetadataControl* synthesis = processor_->GetSynthesisMetadataControl();
        if (!synthesis) return false;
        synthesis->SetConfiguration(*analysis_->GetAnalysisMetadataControl()->GetConfiguration());
        return true;
    }

    // Processes block `block` of `channels` (eight planes); the result of Process.
    int process(const Planes& channels, int block) {
        float* planes[8];
        for (int c = 0; c < 8; ++c)
            planes[c] = const_cast<float*>(channels[c].data()) +
                        static_cast<std::size_t>(block) * kSpacRenderBlock;
        if (analysis_) {
            analysis_->SetInput(planes);
            if (analysis_->Process() != 0) return -100;
            for (int f = 0; f < kSpacRenderBlock; ++f)
                for (int c = 0; c < 8; ++c) transportPlanes_[c][f] = transport_[f * 8 + c];
            for (int c = 0; c < 8; ++c) planes[c] = transportPlanes_[c].data();
            processor_->GetSynthesisMetadataControl()->SetBlockMetadata(
                *analysis_->GetAnalysisMetadataControl()->GetBlockMetadata());
        }
        processor_->SetInput(planes);
        return processor_->Process();
    }

    // Processes `blocks` blocks from block `first`, appending every output channel to `out`
    // (resized to the output count). `beforeBlock(b)` runs before block b when given.
    template <typename BeforeBlock>
    void render(const Planes& channels, int first, int blocks, Planes* out,
                BeforeBlock beforeBlock) {
        out->resize(outputs_);
        for (int b = first; b < first + blocks; ++b) {
            beforeBlock(b);
            ASSERT_EQ(process(channels, b), 0) << "block " << b;
            for (int f = 0; f < kSpacRenderBlock; ++f)
                for (int c = 0; c < outputs_; ++c) (*out)[c].push_back(out_[f * outputs_ + c]);
        }
    }
    void render(const Planes& channels, int first, int blocks, Planes* out) {
        render(channels, first, blocks, out, [](int) {});
    }

private:
    std::unique_ptr<IProcessor> owner_;
    BaseProcessor* processor_ = nullptr;
    std::unique_ptr<IProcessor> analysisOwner_;
    BaseProcessor* analysis_ = nullptr;
    int result_ = -1;
    int outputs_ = 0;
    std::vector<float> out_;
    float* outPointer_ = nullptr;
    std::vector<float> transport_;
    float* transportPointer_ = nullptr;
    Planes transportPlanes_;
};

}  // namespace vrprocessor::testing

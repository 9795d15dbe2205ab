// render --from-analysis: the spatial decoder's path without the coding. IN holds the eight
// signals of a "tz0" or "tz1" microphone array; an analysis processor (kind 8 with --transport
// outputs, 8 by default or 2) analyses each block, and its transport audio and direction metadata
// feed the processor of the render (a synthesis processor, kind 9, 10 or 12; kinds 9 and 10 take
// eight transport channels) in memory: the metadata configuration once before the first block,
// the block metadata before every block.
#include <memory>
#include <string>
#include <vector>

#include "tools/spatial/render_job.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/framework/controls.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vekspatial {
namespace {

constexpr int kMicrophones = 8;

// prepare() checks the job and changes its channel count, start() builds the analysis processor,
// and beforeBlock() replaces the microphone signals in job.inputs with the transport channels.
// They rely on that order: start() expects the changed configuration, and beforeBlock() the
// buffers and controls that start() set up. An empty device_ means the option was not given and
// leaves the job as it is.
class SynthesisChain final : public RenderExtension {
public:
    std::vector<Option> options() const override {
        return {{"--from-analysis", "DEVICE",
                 "IN is a tz0 or tz1 array: analyse it (kind 8) into kind 9, 10 or 12"},
                {"--transport", "N", "transport channels of --from-analysis: 8 (default) or 2"}};
    }

    int take(const std::string& option, const std::string& value, std::string* error) override {
        if (option == "--transport") {
            if (value != "2" && value != "8") {
                *error = "--transport takes 2 or 8, not '" + value + "'";
                return kExitUsage;
            }
            // Only "2" and "8" get this far, so anything but "2" is 8.
            transportChannels_ = value == "2" ? 2 : 8;
            return kExitOk;
        }
        if (value != "tz0" && value != "tz1") {
            *error = "--from-analysis takes tz0 or tz1, not '" + value + "'";
            return kExitUsage;
        }
        device_ = value;
        return kExitOk;
    }

    int prepare(RenderJob& job, std::string* error) override {
        if (device_.empty()) {
            // An explicit --transport 8 looks the same as the default and passes; only 2 is
            // refused without --from-analysis.
            if (transportChannels_ == kMicrophones) return kExitOk;
            *error = "--transport goes with --from-analysis";
            return kExitUsage;
        }
        // The one kind here that may also take two transport channels; the other two need eight.
        const bool lowComplexity = job.kind == vrprocessor::kSpacSynthesisProcessorLC;
        if (job.kind != vrprocessor::kSpacSynthesisProcessor &&
            job.kind != vrprocessor::kLsSpacSynthesisProcessor && !lowComplexity) {
            *error = "--from-analysis feeds a synthesis processor (kind 9, 10 or 12), not kind " +
                     std::to_string(job.kind);
            return kExitUsage;
        }
        if (transportChannels_ != kMicrophones && !lowComplexity) {
            *error = "kind " + std::to_string(job.kind) + " takes eight transport channels";
            return kExitUsage;
        }
        // Must be tested before the count is overwritten below, while it still describes IN.
        if (job.config.inputChannels != kMicrophones) {
            *error = "--from-analysis needs the eight microphone signals in IN, not " +
                     std::to_string(job.config.inputChannels) + " channels";
            return kExitUsage;
        }
        // The render's processor takes the transport, not the microphones.
        job.config.inputChannels = transportChannels_;
        return kExitOk;
    }

    int start(RenderJob& job, std::string* error) override {
        if (device_.empty()) return kExitOk;
        // A non-null analysis_ is also what tells beforeBlock() that the chain is in use.
        analysis_.reset(
            vrprocessor::ProcessorRegistry::Create(vrprocessor::kSpacAnalysisProcessor));
        // The cast gives null both when Create() returned nothing and when the object is of
        // another type; either case is reported below as -1.
        auto* analysis = dynamic_cast<vrprocessor::BaseProcessor*>(analysis_.get());
        vrprocessor::ProcessorConfig config = job.config;
        // prepare() has set the job's input count to the transport count, so the copy gets the
        // eight microphones back. The transport count becomes the output count of the analysis.
        config.inputChannels = kMicrophones;
        config.outputChannels = transportChannels_;
        config.deviceName = device_;
        vrprocessor::LoudspeakerSetup::Create(config.outputSetup, 0);
        const int configured = analysis ? analysis->Configure(config) : -1;
        if (configured != 0) {
            *error = "the analysis processor refused its configuration (" +
                     std::to_string(configured) + ")";
            return kExitFailed;
        }
        metadata_ = analysis->GetAnalysisMetadataControl();
        synthesis_ = job.processor->GetSynthesisMetadataControl();
        if (!synthesis_) {
            *error = "kind " + std::to_string(job.kind) + " takes no direction metadata";
            return kExitUsage;
        }
        synthesis_->SetConfiguration(*metadata_->GetConfiguration());
        // One interleaved buffer: channel c of frame f sits at f x transportChannels_ + c.
        transport_.assign(static_cast<std::size_t>(job.block) * transportChannels_, 0.0f);
        // Taken after assign(), which may move the storage. transport_ must not be resized later,
        // or this pointer would dangle.
        transportPointer_ = transport_.data();
        // Passes the address of a member, not of a local, so it remains valid after start()
        // returns.
        analysis->SetOutput(&transportPointer_);
        // Sized once here, so the plane pointers handed out for each block stay the same.
        planes_.assign(transportChannels_, std::vector<float>(job.block));
        return kExitOk;
    }

    // Runs the analysis on the block, then puts its audio and its metadata in front of the
    // render's processor. Each call expects job.inputs to hold the eight microphone planes again,
    // because the previous call left pointers to planes_ there.
    int beforeBlock(RenderJob& job, std::string* error) override {
        if (!analysis_) return kExitOk;
        analysis_->SetInput(job.inputs.data());
        // Has to run before job.inputs is cleared, as the analysis reads the microphone pointers
        // from it.
        const int result = analysis_->Process();
        if (result != 0) {
            *error = "analysis " + std::to_string(result) + " at block " +
                     std::to_string(job.blockIndex);
            return kExitFailed;
        }
        job.inputs.clear();
        for (int c = 0; c < transportChannels_; ++c) {
            // Splits the interleaved transport into one plane per channel. With two channels,
            // frame 3 of channel 1 is read from index 3 x 2 + 1 = 7.
            for (int f = 0; f < job.block; ++f)
                planes_[c][f] = transport_[static_cast<std::size_t>(f) * transportChannels_ + c];
            job.inputs.push_back(planes_[c].data());
        }
        // Comes after Process(), so the directions belong to the same block as the audio in
        // job.inputs.
        synthesis_->SetBlockMetadata(*metadata_->GetBlockMetadata());
        return kExitOk;
    }

private:
    std::string device_;
    int transportChannels_ = kMicrophones;
    std::unique_ptr<vrprocessor::IProcessor> analysis_;
    // Obtained from analysis_, which this object owns, whereas synthesis_ comes from the job's
    // processor. Neither is deleted here.
    vrprocessor::IAnalysisMetadataControl* metadata_ = nullptr;
    vrprocessor::ISynthesisMetadataControl* synthesis_ = nullptr;
    std::vector<float> transport_;
    float* transportPointer_ = nullptr;
    std::vector<std::vector<float>> planes_;
};

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_RENDER_EXTENSION(kSynthesisChainRegistered, ::vekspatial::kRankInput,
                             ::vekspatial::SynthesisChain)

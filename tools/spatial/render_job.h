#pragma once
// `vek-spatial render`: the job every stage of a render works on, and the extension interface
// through which options live in their own files.
//
// A render runs in this order (render_command.cpp):
//   1. options are read; the core takes --kind, --device, --outputs, --block, each extension
//      the options it lists;
//   2. IN.wav's header is read and job.config is filled from the core options and IN;
//   3. every extension's prepare() (may still change job.config, e.g. an output set-up), then
//      OUT's size is checked against what a WAV file can hold;
//   4. the processor of job.kind is made through the registry and configured
//      (a refusal ends the run: "configure <code>: <why>", exit 1);
//   5. every extension's start() (controls, trace files), and OUT.wav is opened;
//   6. per block: job.inputs is set to the block's zero-padded planes of IN, read from the file
//      as the block comes, every extension's beforeBlock() (may replace job.inputs), SetInput,
//      Process, every afterBlock(), and the block's frames go to OUT;
//   7. every extension's finish(), then OUT.wav is closed (removed when the render failed).
// Only a block of IN and of OUT is held at a time, whatever their length.
// Extensions run by their rank, lowest first (equal ranks in no fixed order); each hook returns
// a status of subcommands.h (kExitOk to go on) and, when it fails, a reason in *error.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_config.h"

namespace vekspatial {

struct RenderJob {
    // Core options.
    int kind = 1;
    std::string device;
    int outputs = 2;
    int block = 512;
    std::string inPath;
    std::string outPath;

    vekwav::WavReader input;                          // IN.wav, read block by block
    vrprocessor::ProcessorConfig config;              // what the processor is configured with
    vrprocessor::BaseProcessor* processor = nullptr;  // from step 4 on; owned by the render

    // Per block.
    int blockIndex = 0;
    int64_t blockStartFrame = 0;  // first frame of the block in IN
    std::vector<float*> inputs;   // config.inputChannels planes of `block` floats for SetInput
    std::vector<float> output;    // block x config.outputChannels interleaved floats

    // Time of a frame of IN in milliseconds.
    double frame_ms(int64_t frame) const {
        return 1000.0 * static_cast<double>(frame) / input.sample_rate();
    }
};

class RenderExtension {
public:
    struct Option {
        const char* name;   // "--yaw"
        const char* value;  // "DEG" for an option with a value, null for a flag
        const char* help;   // one line for --help
    };

    virtual ~RenderExtension() = default;
    virtual std::vector<Option> options() const = 0;
    // Paragraph for render --help: what the options write and in which format. May be empty.
    virtual const char* help() const { return ""; }
    // One of its options was given (value empty for a flag). kExitUsage with a reason for a bad
    // value.
    virtual int take(const std::string& option, const std::string& value, std::string* error) = 0;
    virtual int prepare(RenderJob& job, std::string* error) { return 0; }
    virtual int start(RenderJob& job, std::string* error) { return 0; }
    virtual int beforeBlock(RenderJob& job, std::string* error) { return 0; }
    virtual int afterBlock(RenderJob& job, std::string* error) { return 0; }
    virtual int finish(RenderJob& job, std::string* error) { return 0; }
};

using RenderExtensionFactory = std::unique_ptr<RenderExtension> (*)();

// Ranks of the extensions of this tool: those that feed the processor's input first, then the
// controls, then those that read what a block produced (its output, metadata); the traces rank
// last, so they see each block's final state.
constexpr int kRankInput = 100;
constexpr int kRankControls = 500;
constexpr int kRankOutput = 700;
constexpr int kRankTraces = 900;

// Adds an extension to every render; returns true so it can initialise a constant.
bool register_render_extension(int rank, RenderExtensionFactory factory);
// A fresh instance of every registered extension, by rank.
std::vector<std::unique_ptr<RenderExtension>> make_render_extensions();

}  // namespace vekspatial

// In an extension's file: VEK_SPATIAL_RENDER_EXTENSION(kRegistered, kRankControls, MyExtension)
#define VEK_SPATIAL_RENDER_EXTENSION(id, rank, type)                   \
    namespace {                                                        \
    const bool id = ::vekspatial::register_render_extension(           \
        rank, []() -> std::unique_ptr<::vekspatial::RenderExtension> { \
            return std::make_unique<type>();                           \
        });                                                            \
    }

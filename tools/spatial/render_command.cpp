// vek-spatial render [options] IN.wav OUT.wav
// Makes a processor of any kind through the processing library's registry, configures it from the
// options and IN, and renders IN block by block into OUT. The order of a render and the hooks of
// its extensions are described in render_job.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/configure_refusal.h"
#include "tools/spatial/option_values.h"
#include "tools/spatial/render_job.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vekspatial {
namespace {

// Sanity limits of the command line (the processors accept far less): a block or channel count
// beyond them is a typing error, not a configuration to offer a processor.
constexpr int kMaxBlock = 65536;
constexpr int kMaxOutputs = 64;

// One registered extension: its sort rank and the function that makes an instance.
struct Registered {
    int rank;
    RenderExtensionFactory factory;
};

// A function-local static is constructed on first use, so registrations made during static
// initialisation in other files find a live list whatever order they run in.
std::vector<Registered>& extension_registry() {
    static std::vector<Registered> list;
    return list;
}

const char* const kCoreHelp =
    "usage: vek-spatial render [options] IN.wav OUT.wav\n"
    "\n"
    "Renders IN through a processor of the processing library, block by block.\n"
    "  IN.wav   16-bit PCM or 32-bit float WAV, one channel per processor input; its sample rate\n"
    "           is the processor's (every processor takes 48000 Hz only).\n"
    "  OUT.wav  32-bit float WAV (format tag 3, 44-byte header) at IN's rate, with the\n"
    "           processor's output channels interleaved in its output order and exactly as many\n"
    "           frames as IN. The last block is zero-padded; the processor's latency is kept.\n"
    "           First-order spherical harmonics come in the order W, Y, Z, X: kind 7 writes\n"
    "           them (--outputs 4, or W alone with --outputs 1), and so does kind 6 from a\n"
    "           --device tz0 or tz1 array; kind 13 reads them.\n"
    "\n"
    "options (values may be negative: --yaw -63; --name=value works too):\n"
    "  --kind K          processor kind of the registry (default 1)\n"
    "  --device NAME     device name of the configuration (default empty)\n"
    "  --outputs N       output channels (default 2)\n"
    "  --block B         frames per block (default 512)\n";

const char* const kExitHelp =
    "\n"
    "exit status:\n"
    "  0  success\n"
    "  1  the render failed: the processor refused its configuration (stderr: \"configure\n"
    "     <code>: <why>\" with the processor's result), its Process failed (\"process <code> at\n"
    "     block <n>\"), or a file could not be read or written (OUT is then removed)\n"
    "  2  usage error, including an option the processor of the kind cannot take\n";

// Goes through the extensions twice, so that all option rows continue the core table before any
// extension's longer help text follows.
void print_help(FILE* to, const std::vector<std::unique_ptr<RenderExtension>>& extensions) {
    std::fputs(kCoreHelp, to);
    for (const auto& e : extensions) {
        for (const auto& o : e->options()) {
            // A null o.value marks an option without a value, so only its name is shown.
            const std::string left =
                std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
            std::fprintf(to, "  %-17s %s\n", left.c_str(), o.help);
        }
    }
    for (const auto& e : extensions)
        if (e->help()[0] != '\0') std::fprintf(to, "\n%s", e->help());
    std::fputs(kExitHelp, to);
}

int usage(const std::string& message) {
    std::fprintf(stderr, "vek-spatial render: %s (see vek-spatial render --help)\n",
                 message.c_str());
    return kExitUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "vek-spatial render: %s\n", message.c_str());
    return kExitFailed;
}

// Core options; false with a reason when `name` is core but its value is bad. *taken tells
// whether the option was a core option at all.
bool take_core(RenderJob& job, const std::string& name, const std::string& value, bool* taken,
               std::string* error) {
    *taken = true;
    if (name == "--device") {
        job.device = value;
        return true;
    }
    // Picks the job field that the name stands for; a null target means the option is not a core
    // one, which is reported through *taken and is not an error.
    int* target = name == "--kind"      ? &job.kind
                  : name == "--outputs" ? &job.outputs
                  : name == "--block"   ? &job.block
                                        : nullptr;
    if (!target) {
        *taken = false;
        return true;
    }
    int v = 0;
    // Kind 0 may be asked for, but blocks and outputs start at 1. render_blocks() advances by
    // job.block, so a block of 0 would never reach the end of IN.
    const int low = name == "--kind" ? 0 : 1;
    const int high = name == "--kind" ? 1 << 20 : name == "--outputs" ? kMaxOutputs : kMaxBlock;
    // The number is parsed into v, so a refused value leaves the job's field as it was.
    if (!parse_int(value, &v) || v < low || v > high) {
        *error = name + " takes a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not '" + value + "'";
        return false;
    }
    *target = v;
    return true;
}

// Must name the same options as take_core(). run_render() uses this list to decide that an option
// is core and needs a value, and does not look at *taken afterwards.
bool is_core_valued(const std::string& name) {
    return name == "--kind" || name == "--device" || name == "--outputs" || name == "--block";
}

struct ProcessorDeleter {
    void operator()(vrprocessor::IProcessor* p) const { delete p; }
};

// Calls one hook, chosen by member pointer, on the extensions in list order and stops at the first
// that does not return kExitOk. A usage status stays a usage error, while any other becomes
// kExitFailed. The message is already printed on return, so callers just pass the status on.
int run_hooks(std::vector<std::unique_ptr<RenderExtension>>& extensions,
              int (RenderExtension::*hook)(RenderJob&, std::string*), RenderJob& job) {
    for (auto& e : extensions) {
        std::string error;
        const int status = ((*e).*hook)(job, &error);
        if (status == kExitUsage) return usage(error);
        if (status != kExitOk) return failed(error);
    }
    return kExitOk;
}

// Reads IN a block at a time, runs each through the hooks and the processor, and appends its
// frames to OUT.
int render_blocks(RenderJob& job, std::vector<std::unique_ptr<RenderExtension>>& extensions,
                  vekwav::WavWriter* out) {
    const int channelsIn = job.input.channels();
    const int64_t frames = static_cast<int64_t>(job.input.frames());
    // Taken from the configuration rather than job.outputs, because the prepare hooks receive the
    // whole job and run before this.
    const int outputs = job.config.outputChannels;
    // These planes are never resized, so the pointers collected from them stay valid for the whole
    // render.
    std::vector<std::vector<float>> planes(channelsIn, std::vector<float>(job.block));
    std::vector<float*> planePointers;
    for (auto& p : planes) planePointers.push_back(p.data());
    std::vector<std::vector<float>> outPlanes(outputs, std::vector<float>(job.block));
    std::vector<const float*> outPointers;
    for (auto& p : outPlanes) outPointers.push_back(p.data());
    // One interleaved buffer holds a block of all outputs: 512 frames of 2 channels take 1024
    // floats.
    job.output.assign(static_cast<size_t>(job.block) * outputs, 0.0f);
    float* outputPointer = job.output.data();
    // The output is set once for all blocks, so job.output must not be reallocated by a hook, and
    // outputPointer has to live as long as the loop.
    job.processor->SetOutput(&outputPointer);

    std::string error;
    for (job.blockStartFrame = 0, job.blockIndex = 0; job.blockStartFrame < frames;
         job.blockStartFrame += job.block, ++job.blockIndex) {
        // The last block may be short: 1200 frames in blocks of 512 start at 0, 512 and 1024, and
        // the last has n = 176.
        const int64_t n = std::min<int64_t>(job.block, frames - job.blockStartFrame);
        if (job.input.read(planePointers.data(), static_cast<std::size_t>(n), &error) !=
            static_cast<std::size_t>(n))
            return failed(error);
        // Clears what the previous block left behind a short read; for n = 176 that is the last
        // 336 samples of each plane. The processor still gets a full block.
        for (auto& p : planes) std::fill(p.begin() + n, p.end(), 0.0f);
        // Set again for each block, since a beforeBlock hook can change this list. That is also
        // why the plane count is checked after the hooks.
        job.inputs = planePointers;
        if (int s = run_hooks(extensions, &RenderExtension::beforeBlock, job)) return s;
        if (static_cast<int>(job.inputs.size()) < job.config.inputChannels)
            return failed("fewer input planes than processor inputs");
        job.processor->SetInput(job.inputs.empty() ? nullptr : job.inputs.data());
        // Samples that the processor does not write come out as silence and not as the previous
        // block's.
        std::fill(job.output.begin(), job.output.end(), 0.0f);
        const int result = job.processor->Process();
        if (result != 0)
            return failed("process " + std::to_string(result) + " at block " +
                          std::to_string(job.blockIndex));
        // Runs before the samples are copied out, so what a hook changes in job.output reaches
        // OUT.
        if (int s = run_hooks(extensions, &RenderExtension::afterBlock, job)) return s;
        // Splits the interleaved block into planes for the writer; with 2 outputs, frame 3 of
        // channel 1 is at index 7. Copying only n frames drops the padded tail, which keeps OUT as
        // long as IN.
        for (int c = 0; c < outputs; ++c)
            for (int64_t i = 0; i < n; ++i) outPlanes[c][i] = job.output[i * outputs + c];
        if (!out->write(outPointers.data(), static_cast<std::size_t>(n), &error))
            return failed(error);
    }
    return kExitOk;
}

// Opens OUT, renders into it and finishes; a render that fails leaves no OUT behind.
int render_to_file(RenderJob& job, std::vector<std::unique_ptr<RenderExtension>>& extensions) {
    std::string error;
    vekwav::WavWriter out;
    if (!out.open(job.outPath, job.config.outputChannels, job.input.sample_rate(),
                  vekwav::WavEncoding::kFloat32, &error))
        return failed(error);
    int status = render_blocks(job, extensions, &out);
    // The finish hooks run only after every block has been written, while OUT is still open, and
    // their failure also discards OUT.
    if (status == kExitOk) status = run_hooks(extensions, &RenderExtension::finish, job);
    if (status == kExitOk) return out.close(&error) ? kExitOk : failed(error);
    // The file is closed before it is removed, as some platforms refuse to delete an open file.
    // The close error is not asked for because status already holds the failure.
    out.close(nullptr);
    std::remove(job.outPath.c_str());
    return status;
}

// Parses the whole command line before touching a file. Then the order is fixed: IN's header fills
// the configuration, prepare hooks may adjust it, the processor is made and configured, and start
// hooks run before OUT is opened. A refusal up to that point therefore leaves an existing OUT
// untouched.
int run_render(int argc, char** argv) {
    // Made before parsing because the extensions supply the option tables, take their own values
    // and print their part of the help.
    auto extensions = make_render_extensions();
    RenderJob job;
    std::vector<std::string> files;
    bool optionsEnded = false;
    // argv[0] is the command word itself, since main() passes argv + 1.
    for (int i = 1; i < argc; ++i) {
        const CommandWord word = classify_word(argv[i], optionsEnded);
        if (word.kind == CommandWord::kFile) {
            files.push_back(word.text);
            continue;
        }
        if (word.kind == CommandWord::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        const std::string& arg = word.text;
        // Acts as soon as it is reached, so an error in an earlier word is reported instead of the
        // help.
        if (arg == "--help") {
            print_help(stdout, extensions);
            return kExitOk;
        }
        std::string value = word.value;
        const bool inlineValue = word.inlineValue;
        // Which owner takes the option, and whether it wants a value.
        RenderExtension* owner = nullptr;
        // Core names win: known is already true for them, so the search below cannot give them to
        // an extension. Among extensions, the first in list order with a matching name gets the
        // option.
        bool wantsValue = is_core_valued(arg);
        bool known = wantsValue;
        for (auto& e : extensions)
            for (const auto& o : e->options())
                if (!known && arg == o.name) {
                    owner = e.get();
                    wantsValue = o.value != nullptr;
                    known = true;
                }
        if (!known) return usage("unknown option " + arg);
        if (wantsValue && !inlineValue) {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            // The next word is taken whatever it looks like, which lets "-63" be a value but also
            // makes "--device --help" set the device to "--help".
            value = argv[++i];
        } else if (!wantsValue && inlineValue) {
            return usage(arg + " takes no value");
        }
        std::string error;
        if (!owner) {
            bool taken = false;
            if (!take_core(job, arg, value, &taken, &error)) return usage(error);
        } else if (owner->take(arg, value, &error) != kExitOk) {
            return usage(error);
        }
    }
    if (files.size() != 2) return usage("needs IN.wav and OUT.wav");
    job.inPath = files[0];
    job.outPath = files[1];

    std::string error;
    // Opened before the configuration is filled because the input channels and the sample rate
    // come from IN's header.
    if (!job.input.open(job.inPath, &error)) return failed(error);
    job.config.inputChannels = job.input.channels();
    job.config.outputChannels = job.outputs;
    job.config.formatOk = 1;
    job.config.reservedSet = 0;
    job.config.blockSize = job.block;
    job.config.sampleRate = job.input.sample_rate();
    job.config.deviceName = job.device;
    // The last point at which extensions can change the configuration before the length check and
    // Configure() use it.
    if (int s = run_hooks(extensions, &RenderExtension::prepare, job)) return s;
    // Known from IN's header: no render that must end in this error is started.
    if (job.input.frames() >
        vekwav::max_wav_frames(job.config.outputChannels, vekwav::WavEncoding::kFloat32))
        return failed("OUT.wav would hold " + std::to_string(job.input.frames()) + " frames of " +
                      std::to_string(job.config.outputChannels) +
                      " float channels: too long for WAV (4 GiB at most)");

    vrprocessor::ProcessorRegistry::Initialize();
    // This pointer owns the processor until run_render() returns; job.processor only borrows it.
    std::unique_ptr<vrprocessor::IProcessor, ProcessorDeleter> processor(
        vrprocessor::ProcessorRegistry::Create(job.kind));
    // Gives null both when Create() returned nothing and when the object is not a BaseProcessor,
    // so one test covers both cases.
    job.processor = dynamic_cast<vrprocessor::BaseProcessor*>(processor.get());
    if (!job.processor)
        return usage("no processor of kind " + std::to_string(job.kind) + " in this build");
    const int configured = job.processor->Configure(job.config);
    if (configured != 0)
        return failed("configure " + std::to_string(configured) + ": " +
                      vektools::configure_refusal(job.kind, job.config, configured));
    // These hooks can count on a processor that has accepted its configuration, but SetOutput()
    // has not been called yet.
    if (int s = run_hooks(extensions, &RenderExtension::start, job)) return s;
    return render_to_file(job, extensions);
}

}  // namespace

bool register_render_extension(int rank, RenderExtensionFactory factory) {
    extension_registry().push_back({rank, factory});
    return true;
}

// Calls every registered factory anew, so each call returns its own set of instances, owned by the
// caller.
std::vector<std::unique_ptr<RenderExtension>> make_render_extensions() {
    std::vector<std::pair<int, std::unique_ptr<RenderExtension>>> made;
    for (const auto& r : extension_registry()) made.emplace_back(r.rank, r.factory());
    // By rank, then by the first option's name, so that --help and the hooks keep one order
    // whatever order the files registered in.
    auto key = [](const std::pair<int, std::unique_ptr<RenderExtension>>& p) {
        // The list is held in a local and the name copied into a string, so the key does not
        // depend on the list after the return.
        const auto options = p.second->options();
        return std::make_pair(p.first, std::string(options.empty() ? "" : options[0].name));
    };
    // Pairs compare by rank first: (1, "--yaw"), (0, "--zoom"), (1, "--pitch") become --zoom,
    // --pitch, --yaw. An extension without options has an empty name and leads its rank.
    // std::sort() is not stable, so two extensions with equal rank and first name have no fixed
    // order.
    std::sort(made.begin(), made.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<std::unique_ptr<RenderExtension>> list;
    for (auto& m : made) list.push_back(std::move(m.second));
    return list;
}

}  // namespace vekspatial

// The name is what main() matches against the first word, and the summary is shown in its command
// list.
VEK_SPATIAL_SUBCOMMAND(kRenderRegistered, "render",
                       "render a WAV file through a processor of any kind", &vekspatial::run_render)

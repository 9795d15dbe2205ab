// vek-spatial lcfb --variant 0|1 [--split] IN.wav OUT.wav
// Runs a mono WAV through the low-complexity block filterbank (block 128): analysis, then
// synthesis of the untouched spectra. OUT is IN delayed by the filterbank's latency.
#include <memory>
#include <string>

#include "tools/spatial/option_values.h"
#include "tools/spatial/stage_command.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/dsp/lc_filterbank.h"

namespace vekspatial {
namespace {

// The filterbank's block length and the frames per call given to the command runner (c.block) both
// come from this constant. They must stay equal, because process() passes bare plane pointers with
// no frame count.
constexpr int kBlock = 128;

const char* const kHelp =
    "usage: vek-spatial lcfb --variant 0|1 [--split] IN.wav OUT.wav\n"
    "\n"
    "Runs IN through the low-complexity block filterbank of the processing library (block 128):\n"
    "analysis, then synthesis of the untouched spectra.\n"
    "  IN.wav   mono 16-bit PCM or 32-bit float WAV, any sample rate\n"
    "  OUT.wav  mono 32-bit float WAV (format tag 3, 44-byte header) at IN's rate with exactly as\n"
    "           many frames as IN; not realigned, so the filterbank's delay shows: 1152 frames\n"
    "           for variant 0, 512 for variant 1, and 384 more with --split\n"
    "\n"
    "options:\n"
    "  --variant V  prototype window: 0 symmetric, 1 low delay (required)\n"
    "  --split      split the four lowest bins above DC into two sub-bins each, and merge them\n"
    "               again before synthesis\n"
    "\n"
    "exit status: 0 success, 1 IN could not be read (or is not mono) or OUT not written,\n"
    "2 usage error\n";

// Objects from lc_filterbank_create() go back to the library through lc_filterbank_free(), not
// through delete.
struct FilterbankDeleter {
    void operator()(vrprocessor::LcFilterbank* fb) const { vrprocessor::lc_filterbank_free(fb); }
};

struct LcfbOptions {
    // -1 lies outside the accepted 0 and 1, so c.check can tell a missing --variant from an
    // explicit 0.
    int variant = -1;
    bool split = false;
};

// The filterbank and its spectrum for one run.
class FilterbankStage {
public:
    // A set fb_ shows that start() got as far as the spectrum; without it there is nothing to
    // free. The body runs before members are destroyed, so the spectrum is released first and the
    // filterbank after it.
    ~FilterbankStage() {
        if (fb_) vrprocessor::free_spectrum(spectrum_);
    }

    // Must succeed before process() is called. The filterbank is made first because the spectrum's
    // size is its bin count. On failure the reason is left in *error.
    bool start(const LcfbOptions& o, std::string* error) {
        vrprocessor::LcFilterbank* made = nullptr;
        if (vrprocessor::lc_filterbank_create(&made, kBlock, 1, 1, o.variant, o.split ? 1 : 0) !=
            0) {
            *error = "cannot make the filterbank";
            return false;
        }
        // Ownership is taken before the allocation below, so its early return still frees the
        // filterbank.
        fb_.reset(made);
        if (!vrprocessor::alloc_spectrum(spectrum_, vrprocessor::lc_filterbank_bins(fb_.get()))) {
            *error = "out of memory";
            return false;
        }
        return true;
    }

    // The library takes arrays of plane pointers, so the address of each local pointer serves as
    // an array of one mono plane. Analysis overwrites spectrum_ on each call and synthesis reads
    // it straight back, so the two calls must stay in this order.
    void process(const float* in, float* const* out) {
        const float* inPlane = in;
        float* outPlane = out[0];
        vrprocessor::lc_filterbank_analysis(fb_.get(), &inPlane, &spectrum_);
        vrprocessor::lc_filterbank_synthesis(fb_.get(), &spectrum_, &outPlane);
    }

private:
    std::unique_ptr<vrprocessor::LcFilterbank, FilterbankDeleter> fb_;
    vrprocessor::Spectrum spectrum_{};
};

// The callbacks capture options and stage by reference. That holds because both are locals that
// live until run_stage_command() has returned.
int run_lcfb(int argc, char** argv) {
    LcfbOptions options;
    StageCommand c;
    c.name = "lcfb";
    c.help = kHelp;
    c.options = {{"--variant", true}, {"--split", false}};
    // Any name other than --split is handled as --variant, so a further entry in c.options needs
    // its own branch here.
    c.take = [&](const std::string& name, const std::string& value, std::string* error) {
        if (name == "--split") {
            options.split = true;
            return true;
        }
        if (!parse_int(value, &options.variant) || options.variant < 0 || options.variant > 1) {
            *error = "--variant takes 0 or 1, not '" + value + "'";
            return false;
        }
        return true;
    };
    c.check = [&](std::string* error) {
        if (options.variant >= 0) return true;
        *error = "--variant is required";
        return false;
    };
    FilterbankStage stage;
    c.block = kBlock;
    // The options are read when this callback runs, not when it is made, so it sees the parsed
    // values.
    c.start = [&](int, std::string* error) { return stage.start(options, error); };
    c.process = [&](const float* in, float* const* out) { stage.process(in, out); };
    return run_stage_command(c, argc, argv);
}

}  // namespace
}  // namespace vekspatial

// main() compares the command word with this name and prints the summary in its command list.
VEK_SPATIAL_SUBCOMMAND(kLcfbRegistered, "lcfb",
                       "a mono WAV through the low-complexity filterbank and back",
                       &vekspatial::run_lcfb)

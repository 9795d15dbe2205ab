// vek-spatial reverb IN.wav OUT.wav
// Runs a mono WAV through the late reverberator exactly as the low-complexity binaural renderer
// (kind 2) sets it up, and writes its two channels.
#include <memory>
#include <string>

#include "tools/spatial/stage_command.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"

namespace vekspatial {
namespace {

// The renderer's rate and block.
constexpr int kRate = 48000;
// Passed both to the reverberator's creation and to the stage command, so the blocks that arrive
// have the length the reverberator was made for. Change it in one place only.
constexpr int kBlock = 512;

const char* const kHelp =
    "usage: vek-spatial reverb IN.wav OUT.wav\n"
    "\n"
    "Runs IN through the late reverberator of the low-complexity binaural renderer (kind 2),\n"
    "made as the renderer makes it: 512-frame blocks, 40 ms of pre-delay, the renderer's\n"
    "reverberation times and band gains, the stored tail. The renderer feeds it the sum of its\n"
    "inputs' diffuse parts; here IN is that sum.\n"
    "  IN.wav   mono 16-bit PCM or 32-bit float WAV at 48000 Hz\n"
    "  OUT.wav  32-bit float WAV (format tag 3, 44-byte header), 48000 Hz, 2 channels (left,\n"
    "           right) with exactly as many frames as IN; the pre-delay is kept\n"
    "\n"
    "exit status: 0 success, 1 IN could not be read (or is not mono at 48000 Hz) or OUT not\n"
    "written, 2 usage error\n";

// The reverberator comes from a library create function and goes back through the library's own
// free function, not through delete. unique_ptr skips this call when it holds null.
struct ReverbDeleter {
    void operator()(vrprocessor::LateReverb* r) const { vrprocessor::late_reverb_free(r); }
};

// Makes the reverberator once IN's rate is known. On failure it sets *error and leaves *reverb
// untouched.
bool start_reverb(int sampleRate, std::unique_ptr<vrprocessor::LateReverb, ReverbDeleter>* reverb,
                  std::string* error) {
    // Nothing here resamples, so IN at 44100 Hz is refused instead of being run at the wrong rate.
    if (sampleRate != kRate) {
        *error = "IN.wav is at " + std::to_string(sampleRate) + " Hz; the renderer runs at " +
                 std::to_string(kRate);
        return false;
    }
    vrprocessor::LateReverb* made = nullptr;
    const int result = vrprocessor::binaural_lc_reverb_create(&made, kRate, kBlock);
    if (result != 0) {
        *error = "cannot make the reverberator (" + std::to_string(result) + ")";
        return false;
    }
    // Ownership passes to the caller's pointer here, which frees the object when run_reverb()
    // returns.
    reverb->reset(made);
    return true;
}

// Describes the command to run_stage_command(), which does the running. The start callback fills
// the local reverb pointer and the process callback uses it, so start must have succeeded before
// the first block. Both capture the pointer by reference, which holds because it outlives the
// call.
int run_reverb(int argc, char** argv) {
    StageCommand c;
    c.name = "reverb";
    c.help = kHelp;
    c.take = [](const std::string&, const std::string&, std::string*) { return true; };
    std::unique_ptr<vrprocessor::LateReverb, ReverbDeleter> reverb;
    c.block = kBlock;
    c.outputChannels = 2;
    c.start = [&](int sampleRate, std::string* error) {
        return start_reverb(sampleRate, &reverb, error);
    };
    c.process = [&](const float* in, float* const* out) {
        // The reverberator takes an array of input planes; the mono signal is wrapped as an array
        // of one.
        const float* inputs[] = {in};
        vrprocessor::late_reverb_process(reverb.get(), inputs, out);
    };
    return run_stage_command(c, argc, argv);
}

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_SUBCOMMAND(kReverbRegistered, "reverb",
                       "a mono WAV through the low-complexity renderer's late reverberator",
                       &vekspatial::run_reverb)

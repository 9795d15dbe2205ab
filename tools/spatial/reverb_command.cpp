// vek-spatial reverb IN.wav OUT.wav
// Runs a mono WAV through the late reverberator exactly as the low-complexity binaural renderer
// (kind 2) sets it up, and writes its two channels.
#include <algorithm>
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

struct ReverbDeleter {
    void operator()(vrprocessor::LateReverb* r) const { vrprocessor::late_reverb_free(r); }
};

bool run_reverb_stage(const vekwav::WavAudio& in, vekwav::WavAudio* out, std::string* error) {
    if (in.sampleRate != kRate) {
        *error = "IN.wav is at " + std::to_string(in.sampleRate) + " Hz; the renderer runs at " +
                 std::to_string(kRate);
        return false;
    }
    vrprocessor::LateReverb* made = nullptr;
    const int result = vrprocessor::binaural_lc_reverb_create(&made, kRate, kBlock);
    if (result != 0) {
        *error = "cannot make the reverberator (" + std::to_string(result) + ")";
        return false;
    }
    const std::unique_ptr<vrprocessor::LateReverb, ReverbDeleter> reverb(made);
    const std::vector<float>& x = in.planes[0];
    out->sampleRate = kRate;
    out->planes.assign(2, std::vector<float>());
    float block[kBlock], left[kBlock], right[kBlock];
    const float* inputs[] = {block};
    float* outputs[] = {left, right};
    for (std::size_t start = 0; start < x.size(); start += kBlock) {
        const std::size_t n = std::min<std::size_t>(kBlock, x.size() - start);
        std::fill(block, block + kBlock, 0.0f);
        std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(start), n, block);
        vrprocessor::late_reverb_process(reverb.get(), inputs, outputs);
        out->planes[0].insert(out->planes[0].end(), left, left + n);
        out->planes[1].insert(out->planes[1].end(), right, right + n);
    }
    return true;
}

int run_reverb(int argc, char** argv) {
    StageCommand c;
    c.name = "reverb";
    c.help = kHelp;
    c.take = [](const std::string&, const std::string&, std::string*) { return true; };
    c.run = run_reverb_stage;
    return run_stage_command(c, argc, argv);
}

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_SUBCOMMAND(kReverbRegistered, "reverb",
                       "a mono WAV through the low-complexity renderer's late reverberator",
                       &vekspatial::run_reverb)

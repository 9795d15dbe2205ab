// limiter_bench IN.wav OUT.wav
// Limits a stereo WAV with the gain control's output stage as the binaural renderer runs it
// (agc_apply on 512-frame blocks, limiter only), streaming IN block by block into a float OUT:
// the same work as FFmpeg's alimiter reading and writing the same files, so run.sh times both
// as whole processes. Prints the time agc_apply alone took on stderr.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/dsp/agc.h"
#include "vrprocessor/processors/binaural/direction_panner.h"

namespace {

constexpr int kBlock = 512;

int fail(const std::string& why) {
    std::fprintf(stderr, "limiter_bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vrprocessor;
    if (argc != 3) {
        std::fprintf(stderr, "usage: limiter_bench IN.wav OUT.wav\n");
        return 2;
    }
    std::string error;
    vekwav::WavReader in;
    if (!in.open(argv[1], &error)) return fail(error);
    if (in.channels() != 2) return fail("needs 2 channels");
    AgcState* agc = nullptr;
    if (agc_create(&agc, 1024, kBlock, in.sample_rate(), 1, 2, kAgcBands, kBinauralBandEdges,
                   kAgcSelectorBinaural) != 0 ||
        agc_set_mode(agc, kBinauralBandEdges, kAgcSelectorBinaural, 2) != 0)
        return fail("no gain control");
    vekwav::WavWriter out;
    if (!out.open(argv[2], 2, in.sample_rate(), vekwav::WavEncoding::kFloat32, &error))
        return fail(error);
    std::vector<float> left(kBlock), right(kBlock);
    float* planes[2] = {left.data(), right.data()};
    double limiting = 0.0;
    size_t frames = 0;
    while (true) {
        const size_t got = in.read(planes, kBlock, &error);
        if (got == 0) break;
        const auto start = std::chrono::steady_clock::now();
        agc_apply(agc, left.data(), right.data(), static_cast<int>(got));
        limiting += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += got;
        if (!out.write(planes, got, &error)) return fail(error);
    }
    agc_free(agc);
    if (!error.empty()) return fail(error);
    const double seconds = static_cast<double>(frames) / in.sample_rate();
    std::fprintf(stderr, "agc_apply alone: %.4f s for %.1f s of stereo (real-time factor %.0f)\n",
                 limiting, seconds, seconds / limiting);
    return out.close(&error) ? 0 : fail(error);
}

// Real-time factor of the spatial-capture analysis processor (kind 8): 60 s of eight
// microphone signals (a simulated plane wave of white noise on the "tz1" cube) processed block
// by block on one thread, for each device and output mode. Configuring the processor (table and
// FFT set-up) is counted; making the signals is not. Five rounds, interleaved across the
// configurations; the median and the range are printed. No outside tool performs this analysis,
// so the figure stands against the floor of 50 times real time.
//
//   spac_analysis_bench [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace {

using namespace vrprocessor;

constexpr int kBlock = 512;
constexpr int kRounds = 5;
constexpr double kFloor = 50.0;

struct Setup {
    const char* device;
    int outputs;
};
const Setup kSetups[] = {{"tz1", 8}, {"tz1", 2}, {"tz1AnalysisMicEq", 8}, {"tz0", 2}};

// Seconds to configure one processor and run every block through it.
double run_once(const Setup& s, const std::vector<std::vector<float>>& channels, int blocks) {
    std::vector<float> out(static_cast<std::size_t>(kBlock) * s.outputs);
    float* outPointer = out.data();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<IProcessor> p(ProcessorRegistry::Create(kSpacAnalysisProcessor));
    ProcessorConfig c;
    c.inputChannels = 8;
    c.outputChannels = s.outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    c.deviceName = s.device;
    if (!p || p->Configure(c) != 0) {
        std::fprintf(stderr, "kind 8 refused %s with %d outputs\n", s.device, s.outputs);
        std::exit(2);
    }
    p->SetOutput(&outPointer);
    float* planes[8];
    for (int b = 0; b < blocks; ++b) {
        for (int m = 0; m < 8; ++m)
            planes[m] =
                const_cast<float*>(channels[m].data()) + static_cast<std::size_t>(b) * kBlock;
        p->SetInput(planes);
        p->Process();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int blocks = static_cast<int>(seconds * 48000 / kBlock);
    if (blocks < 1) {
        std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }
    ProcessorRegistry::Initialize();
    const auto channels = simulation::simulate_plane_wave(
        simulation::white_noise(static_cast<std::size_t>(blocks) * kBlock, 0.1f, 1), 1, -120, 20);
    const double audio = static_cast<double>(blocks) * kBlock / 48000.0;

    constexpr int kSetupCount = sizeof(kSetups) / sizeof(kSetups[0]);
    std::vector<std::vector<double>> factors(kSetupCount);
    run_once(kSetups[0], channels, 8);  // first FFT plans of the process: measured once, not timed
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < kSetupCount; ++i)
            factors[i].push_back(audio / run_once(kSetups[i], channels, blocks));

    std::printf(
        "spatial-capture analysis (kind 8), %.0f s of 8 channels at 48 kHz, one thread,\n"
        "set-up + processing, median of %d interleaved rounds [range]\n",
        audio, kRounds);
    int status = 0;
    for (int i = 0; i < kSetupCount; ++i) {
        std::vector<double> f = factors[i];
        std::sort(f.begin(), f.end());
        const double median = f[f.size() / 2];
        std::printf("  %-17s %d outputs: real-time factor %7.1f  [%.1f .. %.1f]\n",
                    kSetups[i].device, kSetups[i].outputs, median, f.front(), f.back());
        if (median < kFloor) status = 1;
    }
    if (status) std::printf("  below the floor of %.0f\n", kFloor);
    return status;
}

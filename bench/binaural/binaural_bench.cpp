// binaural_bench IN.wav OUT.wav MODE [KIND]
// Renders a channel bed (IN: one channel per input at 48 kHz, default bed directions) binaurally
// with the processor of KIND (1, the default, in gain-control mode MODE; 2, the low-complexity
// renderer, which has no gain control and ignores MODE), or with KIND 13 a first-order
// spherical-harmonic stream (IN: W, Y, Z, X; MODE ignored), streaming IN block by block into a
// stereo float OUT: the same work as FFmpeg's sofalizer reading and writing the same files, so
// run.sh times both as whole processes (set-up included on both sides: our FFT plans and tables,
// sofalizer's SOFA loading). One thread.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"

namespace {

constexpr int kBlock = 512;

int fail(const std::string& why) {
    std::fprintf(stderr, "binaural_bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: binaural_bench IN.wav OUT.wav MODE [KIND]\n");
        return 2;
    }
    const int kind = argc == 5 ? std::atoi(argv[4]) : vrprocessor::kBinauralProcessor;
    std::string error;
    vekwav::WavReader in;
    if (!in.open(argv[1], &error)) return fail(error);
    const int n = in.channels();

    vrprocessor::ProcessorRegistry::Initialize();
    std::unique_ptr<vrprocessor::IProcessor> owner(vrprocessor::ProcessorRegistry::Create(kind));
    auto* p = dynamic_cast<vrprocessor::BaseProcessor*>(owner.get());
    vrprocessor::ProcessorConfig config;
    config.inputChannels = n;
    config.outputChannels = 2;
    config.formatOk = 1;
    config.reservedSet = 0;
    config.blockSize = kBlock;
    config.sampleRate = in.sample_rate();
    if (!p || p->Configure(config) != 0) return fail("the processor refused the configuration");
    // A spherical-harmonic stream has no positions to set.
    if (vrprocessor::IInputSpatialControl* spatial = p->GetInputSpatialControl()) {
        std::vector<float> az(n), el(n);
        vrprocessor::default_loudspeaker_positions(az.data(), el.data(), n);
        for (int c = 0; c < n; ++c) {
            spatial->SetChannelMode(c, vrprocessor::kChannelModeBedChannel);
            spatial->SetPosition(c, vrprocessor::rad_to_deg(az[c]), vrprocessor::rad_to_deg(el[c]),
                                 1.0);
        }
    }
    if (vrprocessor::IAgcControl* agc = p->GetAgcControl()) agc->SetMode(std::atoi(argv[3]));

    vekwav::WavWriter out;
    if (!out.open(argv[2], 2, in.sample_rate(), vekwav::WavEncoding::kFloat32, &error))
        return fail(error);
    std::vector<std::vector<float>> planes(n, std::vector<float>(kBlock));
    std::vector<float*> inputs;
    for (auto& plane : planes) inputs.push_back(plane.data());
    std::vector<float> block(2 * kBlock), left(kBlock), right(kBlock);
    float* outputs = block.data();
    p->SetInput(inputs.data());
    p->SetOutput(&outputs);
    while (true) {
        const size_t got = in.read(inputs.data(), kBlock, &error);
        if (got == 0) break;
        for (auto& plane : planes) std::fill(plane.begin() + got, plane.end(), 0.0f);
        p->Process();
        for (size_t i = 0; i < got; ++i) left[i] = block[2 * i], right[i] = block[2 * i + 1];
        const float* ears[2] = {left.data(), right.data()};
        if (!out.write(ears, got, &error)) return fail(error);
    }
    if (!error.empty()) return fail(error);
    return out.close(&error) ? 0 : fail(error);
}

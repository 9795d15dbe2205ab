// spac_lc_bench synthesis KIND IN.wav OUT.wav | mobile DEVICE IN.wav OUT.wav
//
// synthesis: renders eight transport channels (IN, 48 kHz) with their direction metadata to a
// stereo float OUT through the headphone synthesis processor of KIND (12, the low-complexity
// one, or 9), in 512-frame blocks. The metadata is the eight-microphone "tz1" configuration
// (as the analysis processor publishes it) and, every block, band directions that wander
// slowly around the listener: the same for every kind, so the kinds do the same work. Nothing
// but the rendering kind builds transforms.
// mobile: the mobile capture analysis (kind 11) of DEVICE's microphones (IN, 3 or 4 channels)
// in 1024-frame blocks, writing its two transport channels.
// Streams IN block by block and writes OUT as it goes, so run.sh can time whole processes
// against FFmpeg doing the same file work. One thread.
// Prints "render_seconds S" on standard output: the thread's CPU time inside the render loop
// alone (each block's metadata handed over and the block processed), the same boundaries for
// every kind, file work and set-up left out.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/tables/stored_tables.h"

namespace {

constexpr int kBands = 32;

int fail(const std::string& why) {
    std::fprintf(stderr, "spac_lc_bench: %s\n", why.c_str());
    return 1;
}

vrprocessor::ProcessorConfig config_for(int inputs, int outputs, int block, const char* device) {
    vrprocessor::ProcessorConfig c;
    c.inputChannels = inputs;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = block;
    c.sampleRate = 48000;
    c.deviceName = device;
    return c;
}

std::unique_ptr<vrprocessor::IProcessor> make(int kind) {
    vrprocessor::ProcessorRegistry::Initialize();
    return std::unique_ptr<vrprocessor::IProcessor>(vrprocessor::ProcessorRegistry::Create(kind));
}

// The configuration the "tz1" analysis publishes for eight transport channels, made from its
// array model without building the analysis itself.
bool tz1_configuration(vrprocessor::SpacMetadataConfig* out) {
    vrprocessor::SpacArrayModel* model = nullptr;
    if (vrprocessor::spac_array_model_create(&model, kBands, 8, 36, vrprocessor::kSpacDelayCount,
                                             1024, vrprocessor::kTuningTz1) != 0)
        return false;
    vrprocessor::AnalysisMetadataControl control;
    control.Configure(kBands, 1, 8);
    control.StoreConfiguration(*model);
    vrprocessor::spac_array_model_free(model);
    *out = *control.GetConfiguration();
    return true;
}

// Band directions of block `n`: each band wanders around the listener at its own pace.
void wandering_directions(int n, vrprocessor::SpacBlockMetadata* m) {
    const double t = n * 512 / 48000.0;
    for (int b = 0; b < kBands; ++b) {
        m->azimuth[0][b] = static_cast<float>(M_PI * std::sin(0.1 * t * (1 + b % 5) + b));
        m->elevation[0][b] = static_cast<float>(0.3 * std::sin(0.07 * t + 0.5 * b));
        m->ratio[0][b] = static_cast<float>(0.5 + 0.4 * std::sin(0.2 * t + b));
    }
}

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Streams IN through `p` (already configured with `block` frames) into a stereo float OUT;
// `before` runs ahead of every block.
template <typename BeforeBlock>
int stream(vrprocessor::BaseProcessor* p, int block, const char* inPath, const char* outPath,
           BeforeBlock before) {
    std::string error;
    vekwav::WavReader in;
    if (!in.open(inPath, &error)) return fail(error);
    const int n = in.channels();
    if (n != p->GetConfig()->inputChannels) return fail("IN has the wrong channel count");
    vekwav::WavWriter out;
    if (!out.open(outPath, 2, in.sample_rate(), vekwav::WavEncoding::kFloat32, &error))
        return fail(error);
    std::vector<std::vector<float>> planes(n, std::vector<float>(block));
    std::vector<float*> inputs;
    for (auto& plane : planes) inputs.push_back(plane.data());
    std::vector<float> interleaved(2 * block), left(block), right(block);
    float* outputs = interleaved.data();
    p->SetInput(inputs.data());
    p->SetOutput(&outputs);
    double renderSeconds = 0.0;
    for (int index = 0;; ++index) {
        const size_t got = in.read(inputs.data(), block, &error);
        if (got == 0) break;
        for (auto& plane : planes) std::fill(plane.begin() + got, plane.end(), 0.0f);
        const double start = thread_cpu_seconds();
        before(index);
        p->Process();
        renderSeconds += thread_cpu_seconds() - start;
        for (size_t i = 0; i < got; ++i)
            left[i] = interleaved[2 * i], right[i] = interleaved[2 * i + 1];
        const float* ears[2] = {left.data(), right.data()};
        if (!out.write(ears, got, &error)) return fail(error);
    }
    if (!error.empty()) return fail(error);
    if (!out.close(&error)) return fail(error);
    std::printf("render_seconds %.6f\n", renderSeconds);
    return 0;
}

int synthesis(int kind, const char* inPath, const char* outPath) {
    vrprocessor::SpacMetadataConfig config;
    if (!tz1_configuration(&config)) return fail("no tz1 configuration");
    auto owner = make(kind);
    auto* p = dynamic_cast<vrprocessor::BaseProcessor*>(owner.get());
    if (!p || p->Configure(config_for(8, 2, 512, "")) != 0)
        return fail("kind " + std::to_string(kind) + " refused the configuration");
    vrprocessor::ISynthesisMetadataControl* meta = p->GetSynthesisMetadataControl();
    if (!meta) return fail("kind " + std::to_string(kind) + " takes no metadata");
    meta->SetConfiguration(config);
    vrprocessor::SpacBlockMetadata block(kBands, 1);
    return stream(p, 512, inPath, outPath, [&](int n) {
        wandering_directions(n, &block);
        meta->SetBlockMetadata(block);
    });
}

int mobile(const char* device, const char* inPath, const char* outPath) {
    vekwav::WavReader probe;
    std::string error;
    if (!probe.open(inPath, &error)) return fail(error);
    auto owner = make(vrprocessor::kMobileAnalysisProcessor);
    auto* p = dynamic_cast<vrprocessor::BaseProcessor*>(owner.get());
    if (!p || p->Configure(config_for(probe.channels(), 2, 1024, device)) != 0)
        return fail(std::string("kind 11 refused ") + device);
    return stream(p, 1024, inPath, outPath, [](int) {});
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "synthesis" && argc == 5) return synthesis(std::atoi(argv[2]), argv[3], argv[4]);
    if (mode == "mobile" && argc == 5) return mobile(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: spac_lc_bench synthesis KIND IN.wav OUT.wav | mobile DEVICE IN.wav "
                 "OUT.wav\n");
    return 2;
}

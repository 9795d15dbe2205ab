// spac_lc_bench synthesis KIND IN.wav OUT.wav | render-loop KIND IN.wav OUT.wav
//               | mobile DEVICE IN.wav OUT.wav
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
// render-loop: the same rendering as synthesis, with IN read whole and every block's metadata
// made before the render loop, and OUT written after it; prints "render_seconds S", the thread's
// CPU time inside the loop (metadata handed over, blocks processed): the kinds' own work alone,
// the same boundaries for every kind.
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
    for (int index = 0;; ++index) {
        const size_t got = in.read(inputs.data(), block, &error);
        if (got == 0) break;
        for (auto& plane : planes) std::fill(plane.begin() + got, plane.end(), 0.0f);
        before(index);
        p->Process();
        for (size_t i = 0; i < got; ++i)
            left[i] = interleaved[2 * i], right[i] = interleaved[2 * i + 1];
        const float* ears[2] = {left.data(), right.data()};
        if (!out.write(ears, got, &error)) return fail(error);
    }
    if (!error.empty()) return fail(error);
    return out.close(&error) ? 0 : fail(error);
}

double thread_cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// `p` (configured with `block` frames) renders all of `in`, whole blocks with the last one padded
// with zeros, into `ears`; handOver(n) runs ahead of block n. Returns the CPU time of the loop.
template <typename HandOver>
double render_in_memory(vrprocessor::BaseProcessor* p, int block, vekwav::WavAudio* in,
                        vekwav::WavAudio* ears, HandOver handOver) {
    const std::size_t frames = in->frames();
    const std::size_t blocks = (frames + block - 1) / block;
    for (auto& plane : in->planes) plane.resize(blocks * block, 0.0f);
    std::vector<float> interleaved(2 * blocks * block);
    std::vector<float*> inputs(in->planes.size());
    float* outputs = nullptr;
    const double start = thread_cpu_seconds();
    for (std::size_t n = 0; n < blocks; ++n) {
        for (std::size_t c = 0; c < inputs.size(); ++c)
            inputs[c] = in->planes[c].data() + n * block;
        outputs = interleaved.data() + 2 * n * block;
        p->SetInput(inputs.data());
        p->SetOutput(&outputs);
        handOver(static_cast<int>(n));
        p->Process();
    }
    const double seconds = thread_cpu_seconds() - start;
    ears->sampleRate = in->sampleRate;
    ears->planes.assign(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i)
        ears->planes[0][i] = interleaved[2 * i], ears->planes[1][i] = interleaved[2 * i + 1];
    return seconds;
}

// synthesis and render-loop: `timed` selects the second.
int synthesis(int kind, const char* inPath, const char* outPath, bool timed) {
    vrprocessor::SpacMetadataConfig config;
    if (!tz1_configuration(&config)) return fail("no tz1 configuration");
    auto owner = make(kind);
    auto* p = dynamic_cast<vrprocessor::BaseProcessor*>(owner.get());
    if (!p || p->Configure(config_for(8, 2, 512, "")) != 0)
        return fail("kind " + std::to_string(kind) + " refused the configuration");
    vrprocessor::ISynthesisMetadataControl* meta = p->GetSynthesisMetadataControl();
    if (!meta) return fail("kind " + std::to_string(kind) + " takes no metadata");
    meta->SetConfiguration(config);
    if (!timed) {
        vrprocessor::SpacBlockMetadata block(kBands, 1);
        return stream(p, 512, inPath, outPath, [&](int n) {
            wandering_directions(n, &block);
            meta->SetBlockMetadata(block);
        });
    }
    std::string error;
    vekwav::WavAudio in, ears;
    if (!vekwav::read_wav(inPath, &in, &error)) return fail(error);
    if (in.channels() != 8) return fail("IN has the wrong channel count");
    std::vector<vrprocessor::SpacBlockMetadata> blocks((in.frames() + 511) / 512,
                                                       vrprocessor::SpacBlockMetadata(kBands, 1));
    for (std::size_t n = 0; n < blocks.size(); ++n)
        wandering_directions(static_cast<int>(n), &blocks[n]);
    const double seconds =
        render_in_memory(p, 512, &in, &ears, [&](int n) { meta->SetBlockMetadata(blocks[n]); });
    if (!vekwav::write_wav_float(outPath, ears, &error)) return fail(error);
    std::printf("render_seconds %.6f\n", seconds);
    return 0;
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
    if (mode == "synthesis" && argc == 5)
        return synthesis(std::atoi(argv[2]), argv[3], argv[4], false);
    if (mode == "render-loop" && argc == 5)
        return synthesis(std::atoi(argv[2]), argv[3], argv[4], true);
    if (mode == "mobile" && argc == 5) return mobile(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: spac_lc_bench synthesis|render-loop KIND IN.wav OUT.wav | mobile DEVICE "
                 "IN.wav OUT.wav\n");
    return 2;
}

// spac_render_bench MODE IN.wav OUT.wav
// Renders the eight signals of a "tz1" microphone array (IN, 48 kHz) to headphones block by
// block, streaming IN into a stereo float OUT 32 blocks at a time, in one of two ways:
//   array      the microphone-array processor (kind 3), gain control in control mode 1
//   synthesis  the analysis processor (kind 8, eight outputs) feeding the synthesis processor
//              (kind 9) in memory: its metadata configuration once, its transport audio and
//              block metadata every block, as the spatial decoder feeds it
// The same work as FFmpeg's sofalizer reading and writing the same files, so run.sh times both
// as whole processes (set-up included on both sides). One thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"

namespace {

using vrprocessor::BaseProcessor;

constexpr int kBlock = 512;
constexpr int kMics = 8;
constexpr int kChunk = 32 * kBlock;  // frames per read and write

int fail(const std::string& why) {
    std::fprintf(stderr, "spac_render_bench: %s\n", why.c_str());
    return 1;
}

vrprocessor::ProcessorConfig config(int outputs, const char* device, int rate) {
    vrprocessor::ProcessorConfig c;
    c.inputChannels = kMics;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kBlock;
    c.sampleRate = rate;
    c.deviceName = device;
    return c;
}

struct Made {
    std::unique_ptr<vrprocessor::IProcessor> owner;
    BaseProcessor* processor = nullptr;
};

Made make(int kind, const vrprocessor::ProcessorConfig& c) {
    Made m;
    m.owner.reset(vrprocessor::ProcessorRegistry::Create(kind));
    m.processor = dynamic_cast<BaseProcessor*>(m.owner.get());
    if (m.processor && m.processor->Configure(c) != 0) m.processor = nullptr;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 ||
        (std::strcmp(argv[1], "array") != 0 && std::strcmp(argv[1], "synthesis") != 0)) {
        std::fprintf(stderr, "usage: spac_render_bench array|synthesis IN.wav OUT.wav\n");
        return 2;
    }
    const bool chain = std::strcmp(argv[1], "synthesis") == 0;
    std::string error;
    vekwav::WavReader in;
    if (!in.open(argv[2], &error)) return fail(error);
    if (in.channels() != kMics) return fail("IN must hold the eight microphone signals");
    const int rate = in.sample_rate();

    vrprocessor::ProcessorRegistry::Initialize();
    Made renderer = chain ? make(vrprocessor::kSpacSynthesisProcessor, config(2, "", rate))
                          : make(vrprocessor::kSpacProcessor, config(2, "tz1", rate));
    Made analysis;
    if (chain) analysis = make(vrprocessor::kSpacAnalysisProcessor, config(kMics, "tz1", rate));
    if (!renderer.processor || (chain && !analysis.processor))
        return fail("a processor refused its configuration");
    BaseProcessor* p = renderer.processor;
    if (!chain) p->GetAgcControl()->SetMode(1);

    std::vector<std::vector<float>> planes(kMics, std::vector<float>(kBlock));
    std::vector<float*> inputs;
    for (auto& plane : planes) inputs.push_back(plane.data());
    std::vector<float> transport(static_cast<std::size_t>(kBlock) * kMics);
    std::vector<std::vector<float>> transportPlanes(kMics, std::vector<float>(kBlock));
    std::vector<float*> transportInputs;
    for (auto& plane : transportPlanes) transportInputs.push_back(plane.data());
    float* transportPointer = transport.data();
    vrprocessor::IAnalysisMetadataControl* metadata = nullptr;
    vrprocessor::ISynthesisMetadataControl* synthesis = nullptr;
    if (chain) {
        analysis.processor->SetInput(inputs.data());
        analysis.processor->SetOutput(&transportPointer);
        metadata = analysis.processor->GetAnalysisMetadataControl();
        synthesis = p->GetSynthesisMetadataControl();
        synthesis->SetConfiguration(*metadata->GetConfiguration());
    }

    vekwav::WavWriter out;
    if (!out.open(argv[3], 2, rate, vekwav::WavEncoding::kFloat32, &error)) return fail(error);
    // The files stream in and out a chunk of blocks at a time, in transfers of FFmpeg's size
    // rather than one small read and write per block.
    std::vector<std::vector<float>> chunk(kMics, std::vector<float>(kChunk));
    std::vector<float*> chunkPlanes;
    for (auto& plane : chunk) chunkPlanes.push_back(plane.data());
    std::vector<float> block(2 * kBlock), left(kChunk), right(kChunk);
    float* outputs = block.data();
    p->SetInput(chain ? transportInputs.data() : inputs.data());
    p->SetOutput(&outputs);
    while (true) {
        const size_t read = in.read(chunkPlanes.data(), kChunk, &error);
        if (read == 0) break;
        for (size_t start = 0; start < read; start += kBlock) {
            const size_t got = std::min<size_t>(kBlock, read - start);
            for (int c = 0; c < kMics; ++c) {
                std::copy_n(chunk[c].begin() + start, got, planes[c].begin());
                std::fill(planes[c].begin() + got, planes[c].end(), 0.0f);
            }
            if (chain) {
                analysis.processor->Process();
                for (int f = 0; f < kBlock; ++f)
                    for (int c = 0; c < kMics; ++c)
                        transportPlanes[c][f] = transport[f * kMics + c];
                synthesis->SetBlockMetadata(*metadata->GetBlockMetadata());
            }
            if (p->Process() != 0) return fail("the renderer refused a block");
            for (size_t i = 0; i < got; ++i)
                left[start + i] = block[2 * i], right[start + i] = block[2 * i + 1];
        }
        const float* ears[2] = {left.data(), right.data()};
        if (!out.write(ears, read, &error)) return fail(error);
    }
    if (!error.empty()) return fail(error);
    return out.close(&error) ? 0 : fail(error);
}

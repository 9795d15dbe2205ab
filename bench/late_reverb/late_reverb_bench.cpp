// The low-complexity binaural renderer's late reverberator, for run.sh:
//
//   late_reverb_bench reverb IN.wav OUT.wav
//     Streams a mono WAV block by block through the late reverberator, made as the kind-2 renderer
//     makes it, into a stereo float WAV: the same work as FFmpeg's afir with the stored tail as
//     its response, for race.py.
//   late_reverb_bench tail OUT.wav
//     Writes the stored reverberation tail (2 x 16384 frames at 48 kHz) as a float WAV.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

int fail(const std::string& why) {
    std::fprintf(stderr, "late_reverb_bench: %s\n", why.c_str());
    return 2;
}

struct ReverbDeleter {
    void operator()(vrprocessor::LateReverb* r) const { vrprocessor::late_reverb_free(r); }
};

int stream_reverb(const char* inPath, const char* outPath) {
    std::string error;
    vekwav::WavReader in;
    if (!in.open(inPath, &error)) return fail(error);
    if (in.channels() != 1 || in.sample_rate() != kRate) return fail("IN must be mono at 48 kHz");
    vrprocessor::LateReverb* made = nullptr;
    if (vrprocessor::binaural_lc_reverb_create(&made, kRate, kBlock) != 0)
        return fail("cannot make the reverberator");
    const std::unique_ptr<vrprocessor::LateReverb, ReverbDeleter> reverb(made);
    vekwav::WavWriter out;
    if (!out.open(outPath, 2, kRate, vekwav::WavEncoding::kFloat32, &error)) return fail(error);
    std::vector<float> block(kBlock), left(kBlock), right(kBlock);
    float* inPlane = block.data();
    const float* ins[] = {block.data()};
    float* outs[] = {left.data(), right.data()};
    while (true) {
        const std::size_t got = in.read(&inPlane, kBlock, &error);
        if (got == 0) break;
        std::fill(block.begin() + got, block.end(), 0.0f);
        vrprocessor::late_reverb_process(reverb.get(), ins, outs);
        const float* ears[] = {left.data(), right.data()};
        if (!out.write(ears, got, &error)) return fail(error);
    }
    if (!error.empty()) return fail(error);
    return out.close(&error) ? 0 : fail(error);
}

int write_tail(const char* outPath) {
    namespace stored = vrprocessor::stored;
    vekwav::WavAudio tail;
    tail.sampleRate = kRate;
    for (int row = 0; row < stored::kLcTailRows; ++row)
        tail.planes.emplace_back(stored::kLcReverbTail + row * stored::kLcTailLength,
                                 stored::kLcReverbTail + (row + 1) * stored::kLcTailLength);
    std::string error;
    return vekwav::write_wav_float(outPath, tail, &error) ? 0 : fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "reverb" && argc == 4) return stream_reverb(argv[2], argv[3]);
    if (command == "tail" && argc == 3) return write_tail(argv[2]);
    std::fprintf(stderr,
                 "usage: late_reverb_bench reverb IN.wav OUT.wav\n"
                 "       late_reverb_bench tail OUT.wav\n");
    return 2;
}

// The low-complexity binaural renderer (kind 2) and its late reverberator, for run.sh:
//
//   binaural_lc_bench kinds SECONDS ROUNDS
//     Renders SECONDS of a 7.1 bed (gently low-passed noise, the same on every run) through kind 2
//     and through kind 1 in gain-control mode 1 (as the player sets it), in one process, through
//     the exported interface as the player drives them, with a slowly turning head. Both do the
//     same work from the same planes in memory, set-up (making and configuring the processor)
//     included; each is timed by the CPU time of this thread. After one untimed round (FFT plans
//     measured), ROUNDS rounds interleave the two; prints each one's median time and the median
//     and range of the per-round ratio kind 1 / kind 2. Exit status 1 when that median is below 2.
//   binaural_lc_bench reverb IN.wav OUT.wav
//     Streams a mono WAV block by block through kind 2's late reverberator, made as the renderer
//     makes it, into a stereo float WAV: the same work as FFmpeg's afir with the stored tail as
//     its response, for race.py.
//   binaural_lc_bench tail OUT.wav
//     Writes the stored reverberation tail (2 x 16384 frames at 48 kHz) as a float WAV.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "vekaudioprocessor/spatial_processor.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_engine.h"
#include "vrprocessor/tables/lc_table_data.h"

namespace {

using namespace vekaudioprocessor;

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kChannels = 8;

int fail(const std::string& why) {
    std::fprintf(stderr, "binaural_lc_bench: %s\n", why.c_str());
    return 2;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Planar 7.1 bed: gently low-passed noise per channel at different levels, the LFE quieter.
std::vector<std::vector<float>> make_bed(int frames) {
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(frames));
    uint32_t state = 12345;
    for (int c = 0; c < kChannels; ++c) {
        const float level = c == 3 ? 0.05f : 0.2f / (1.0f + 0.2f * c);
        float lowpass = 0.0f;
        for (int i = 0; i < frames; ++i) {
            state = state * 1664525u + 1013904223u;
            lowpass += 0.3f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f - lowpass);
            planes[c][i] = level * lowpass;
        }
    }
    return planes;
}

// CPU seconds to set up a processor for the bed (device "" is kind 1, "binauralprocessorlc"
// kind 2) and render it all; negative when it cannot be set up.
double render_bed(const std::vector<std::vector<float>>& bed, const char* device) {
    const double start = thread_cpu_seconds();
    ISpatialProcessor* p = CreateProcessor();
    SpatialProcessorConfig config;
    config.outputMode = OUTPUT_HEADPHONES_LISTENER;
    config.outputChannels = 2;
    config.maxInputChannels = kChannels;
    config.blockSize = kBlock;
    config.sampleRate = kRate;
    IStream* stream = p && p->Configure(config) == SP_ERROR_NONE ? p->CreateStream() : nullptr;
    StreamConfig sc;
    sc.channelCount = kChannels;
    sc.streamType = STREAM_CHANNEL_BED;
    sc.inputLayout.SetLayout("seven_dot_1_pt");
    sc.SetDeviceName(device);
    if (!stream || stream->Configure(sc) != SP_ERROR_NONE) {
        if (p) p->Release();
        return -1.0;
    }
    if (p->HasAutomaticGainControl()) p->GetAutomaticGainControl()->SetMode(1);
    IListenerControl* listener = p->GetListenerControl();
    std::vector<float> out(2 * kBlock);
    float* outPointer = out.data();
    p->SetOutputBuffer(&outPointer);
    std::vector<float*> in(kChannels);
    const int blocks = static_cast<int>(bed[0].size()) / kBlock;
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < kChannels; ++c)
            in[c] = const_cast<float*>(bed[c].data()) + static_cast<std::size_t>(b) * kBlock;
        stream->SetInputBuffer(in.data());
        listener->SetYaw(std::fmod(b * 0.2, 360.0) - 180.0);
        p->Process();
    }
    p->Release();
    return thread_cpu_seconds() - start;
}

int compare_kinds(double seconds, int rounds) {
    if (SpatialProcessorInit() != SP_ERROR_NONE) return fail("cannot initialise the processors");
    const int frames = static_cast<int>(seconds * kRate) / kBlock * kBlock;
    const auto bed = make_bed(frames);
    std::vector<double> lc, full, ratio;
    double coldLc = 0.0;
    for (int r = 0; r <= rounds; ++r) {
        const double t2 = render_bed(bed, "binauralprocessorlc");
        const double t1 = render_bed(bed, "");
        if (t2 <= 0.0 || t1 <= 0.0) return fail("a renderer could not be set up");
        if (r == 0) {  // untimed: the process's first processors measure their FFT plans
            coldLc = t2;
            continue;
        }
        lc.push_back(t2);
        full.push_back(t1);
        ratio.push_back(t1 / t2);
    }
    const double duration = static_cast<double>(frames) / kRate;
    std::printf("  %d interleaved rounds in one process, %.0f s of 7.1, CPU time with set-up\n",
                rounds, duration);
    std::printf("  kind 2 %7.3f s (real-time factor %6.1f; first run, planning FFTs: %.3f s)\n",
                median(lc), duration / median(lc), coldLc);
    std::printf("  kind 1 %7.3f s (real-time factor %6.1f), gain control in mode 1\n", median(full),
                duration / median(full));
    const double m = median(ratio);
    std::printf("  kind 1 / kind 2: median ratio %.2f (range %.2f to %.2f), needs 2\n", m,
                *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
    return m >= 2.0 ? 0 : 1;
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
    if (command == "kinds" && argc == 4)
        return compare_kinds(std::atof(argv[2]), std::max(1, std::atoi(argv[3])));
    if (command == "reverb" && argc == 4) return stream_reverb(argv[2], argv[3]);
    if (command == "tail" && argc == 3) return write_tail(argv[2]);
    std::fprintf(stderr,
                 "usage: binaural_lc_bench kinds SECONDS ROUNDS\n"
                 "       binaural_lc_bench reverb IN.wav OUT.wav\n"
                 "       binaural_lc_bench tail OUT.wav\n");
    return 2;
}

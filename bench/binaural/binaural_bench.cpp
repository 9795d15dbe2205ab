// Renders an 8-channel bed (7.1) binaurally through the exported processor interface and, in the
// same run, times FFmpeg's sofalizer filter on the same input with the same SOFA file.
//
//   binaural_bench WORK_DIR SOFA_FILE [SECONDS]
//
// Both are timed as a whole: our figure includes creating and configuring the processor,
// sofalizer's the ffmpeg process (reading the WAV, loading the SOFA file, filtering). Ours is
// also shown render-only and cold (the process's first processor, which measures its FFT plans);
// the WAV-reading time of ffmpeg alone is shown to estimate sofalizer's filtering alone. Each
// side runs three times; the median counts. Exits non-zero when ours (set-up + render) is the
// slower.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vekaudioprocessor/spatial_processor.h"

extern char** environ;

namespace {

using namespace vekaudioprocessor;

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr int kChannels = 8;
constexpr int kRuns = 3;

// Uniform noise, the same on every run.
class Noise {
public:
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_ = 12345;
};

// Planar test bed: band-limited noise per channel at different levels, with the LFE quieter.
std::vector<std::vector<float>> make_bed(int frames) {
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(frames));
    Noise noise;
    for (int c = 0; c < kChannels; ++c) {
        const float level = c == 3 ? 0.05f : 0.2f / (1.0f + 0.2f * c);
        float lp = 0.0f;
        for (int i = 0; i < frames; ++i) {
            lp += 0.3f * (noise.next() - lp);  // gentle low-pass: program-like spectrum
            planes[c][i] = level * lp;
        }
    }
    return planes;
}

bool write_wav(const std::string& path, const std::vector<std::vector<float>>& planes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t frames = static_cast<uint32_t>(planes[0].size());
    const uint32_t dataBytes = frames * kChannels * 4;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(kChannels);
    u32(kRate);
    u32(kRate * kChannels * 4);
    u16(kChannels * 4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    std::vector<float> frame(kChannels);
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < kChannels; ++c) frame[c] = planes[c][i];
        std::fwrite(frame.data(), 4, kChannels, f);
    }
    return std::fclose(f) == 0;
}

struct OursTiming {
    double total = 0.0;   // seconds, set-up included
    double render = 0.0;  // seconds, blocks only
    double peak = 0.0;
};

OursTiming run_ours(const std::vector<std::vector<float>>& planes) {
    OursTiming t;
    const auto start = std::chrono::steady_clock::now();
    ISpatialProcessor* p = CreateProcessor();
    SpatialProcessorConfig config;
    config.outputMode = OUTPUT_HEADPHONES_LISTENER;
    config.outputChannels = 2;
    config.maxInputChannels = kChannels;
    config.blockSize = kBlock;
    config.sampleRate = kRate;
    if (!p || p->Configure(config) != SP_ERROR_NONE) return t;
    IStream* stream = p->CreateStream();
    StreamConfig sc;
    sc.channelCount = kChannels;
    sc.streamType = STREAM_CHANNEL_BED;
    sc.inputLayout.SetLayout("seven_dot_1_pt");
    if (!stream || stream->Configure(sc) != SP_ERROR_NONE) {
        p->Release();
        return t;
    }
    IListenerControl* listener = p->GetListenerControl();
    std::vector<float> out(2 * kBlock);
    float* outPtr = out.data();
    p->SetOutputBuffer(&outPtr);
    std::vector<float*> in(kChannels);
    const auto renderStart = std::chrono::steady_clock::now();
    const int blocks = static_cast<int>(planes[0].size()) / kBlock;
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < kChannels; ++c)
            in[c] = const_cast<float*>(planes[c].data()) + b * kBlock;
        stream->SetInputBuffer(in.data());
        listener->SetYaw(std::fmod(b * 0.2, 360.0) - 180.0);  // a slowly turning head
        p->Process();
        for (float v : out) t.peak = std::max(t.peak, static_cast<double>(std::fabs(v)));
    }
    const auto end = std::chrono::steady_clock::now();
    p->Release();
    t.total = std::chrono::duration<double>(end - start).count();
    t.render = std::chrono::duration<double>(end - renderStart).count();
    return t;
}

// Wall time of one ffmpeg run (argument list, no shell); negative on failure.
double run_ffmpeg(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WORK_DIR SOFA_FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string work = argv[1];
    const std::string sofa = argv[2];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 60.0;
    const int frames = static_cast<int>(seconds * kRate) / kBlock * kBlock;
    const auto planes = make_bed(frames);
    const std::string wav = work + "/bed_7_1.wav";
    if (!write_wav(wav, planes)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 2;
    }
    if (SpatialProcessorInit() != SP_ERROR_NONE) return 2;

    // Run 0 is cold: the first processor of the process measures its FFT plans. The later runs
    // reuse them, as every processor after the first does in the player.
    std::vector<double> total, render, ffmpeg, decodeOnly;
    double cold = 0.0, peak = 0.0;
    for (int r = 0; r <= kRuns; ++r) {
        const OursTiming t = run_ours(planes);
        if (t.total <= 0.0) {
            std::fprintf(stderr, "the binaural processor could not be set up\n");
            return 2;
        }
        peak = t.peak;
        if (r == 0) {
            cold = t.total;
            continue;
        }
        total.push_back(t.total);
        render.push_back(t.render);
        const double f = run_ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-af",
                                     "sofalizer=sofa=" + sofa + ":type=freq", "-f", "null", "-"});
        const double d =
            run_ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-f", "null", "-"});
        if (f < 0.0 || d < 0.0) {
            std::fprintf(stderr, "ffmpeg with sofalizer failed\n");
            return 2;
        }
        ffmpeg.push_back(f);
        decodeOnly.push_back(d);
    }
    const double duration = static_cast<double>(frames) / kRate;
    const double ours = median(total), oursRender = median(render), theirs = median(ffmpeg);
    const double reading = median(decodeOnly);
    std::printf("binaural 7.1, %.0f s at 48 kHz (median of %d runs, output peak %.3f)\n", duration,
                kRuns, peak);
    std::printf("  ours, set-up + render:      %.3f s  real-time factor %.1f\n", ours,
                duration / ours);
    std::printf("  ours, render only:          %.3f s  real-time factor %.1f\n", oursRender,
                duration / oursRender);
    std::printf("  ours, cold (FFT planning):  %.3f s  real-time factor %.1f\n", cold,
                duration / cold);
    std::printf("  ffmpeg sofalizer process:   %.3f s  real-time factor %.1f\n", theirs,
                duration / theirs);
    std::printf(
        "  ffmpeg reading WAV only:    %.3f s  (sofalizer filtering ~%.3f s, factor %.1f)\n",
        reading, theirs - reading, duration / (theirs - reading));
    std::printf("  ratio sofalizer process / ours set-up + render: %.2f\n", theirs / ours);
    return ours < theirs ? 0 : 1;
}

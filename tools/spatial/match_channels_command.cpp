// vek-spatial match-channels REFERENCE.wav DECODED.wav [--min R] [--config IN --config-out OUT]
// Finds which reference channel each decoded channel carries: the transport channels before
// coding, against the same channels decoded back by our AAC decoder, whose channel order the
// spatial decoder sees. With --config the metadata configuration's channel records are put in
// the decoded order, so that each record describes the channel the decoder will deliver there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/spatial/option_values.h"
#include "tools/spatial/subcommands.h"

namespace vekspatial {
namespace {

constexpr const char* kName = "vek-spatial match-channels";
// An AAC encoder's priming: the decoded stream may lead the reference by one or two frames.
constexpr std::size_t kLags[] = {0, 1024, 2048};
// The start and the end are left out (the coder's ramps), and five seconds are plenty.
constexpr std::size_t kEdgeFrames = 4096;
constexpr std::size_t kMaxFrames = 5 * 48000;
constexpr std::size_t kChannelRecordBytes = 12;
// Correlations this close count as equal.
constexpr double kTieMargin = 0.002;

void print_help() {
    std::printf(
        "usage: vek-spatial match-channels REFERENCE.wav DECODED.wav [--min R]\n"
        "                                  [--config IN.bin --config-out OUT.bin]\n"
        "\n"
        "For each channel of DECODED (the reference channels coded and decoded back, possibly\n"
        "reordered and delayed by the coder's priming of 0, 1024 or 2048 frames) finds the\n"
        "REFERENCE channel it correlates with best and prints\n"
        "  channel <decoded> <reference> <correlation>\n"
        "then \"order <reference of decoded 0> <reference of decoded 1> ...\".\n"
        "  --min R          the least correlation accepted for every channel (default 0.99)\n"
        "  --config IN.bin  a spatial metadata configuration with one record per reference\n"
        "                   channel; --config-out writes it with its channel records in the\n"
        "                   decoded order (every other byte unchanged)\n"
        "\n"
        "exit status: 0 every channel matched a different reference channel with at least R,\n"
        "1 otherwise or a file could not be used, 2 usage error\n");
}

int usage(const std::string& message) {
    std::fprintf(stderr, "%s: %s (see vek-spatial match-channels --help)\n", kName,
                 message.c_str());
    return kExitUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    return kExitFailed;
}

// Pearson correlation of reference[n] and decoded[n + lag] over the checked window; 0 when
// either side is silent there.
double correlation(const std::vector<float>& reference, const std::vector<float>& decoded,
                   std::size_t lag) {
    if (decoded.size() <= lag) return 0.0;
    const std::size_t available = std::min(reference.size(), decoded.size() - lag);
    if (available <= 2 * kEdgeFrames) return 0.0;
    const std::size_t end = std::min(available - kEdgeFrames, kEdgeFrames + kMaxFrames);
    double sr = 0, sd = 0, srr = 0, sdd = 0, srd = 0;
    const double n = static_cast<double>(end - kEdgeFrames);
    for (std::size_t i = kEdgeFrames; i < end; ++i) {
        const double r = reference[i], d = decoded[i + lag];
        sr += r;
        sd += d;
        srr += r * r;
        sdd += d * d;
        srd += r * d;
    }
    const double vr = srr - sr * sr / n, vd = sdd - sd * sd / n;
    if (vr <= 0 || vd <= 0) return 0.0;
    return (srd - sr * sd / n) / std::sqrt(vr * vd);
}

// The frames correlation() can look at, from the start of a file: the edge, the window and,
// for the decoded side, the largest lag. A longer file gives the same correlations from these
// (what it holds beyond them is never compared), so only they are read.
bool read_compared_frames(vekwav::WavReader& file, std::size_t lag, vekwav::WavAudio* out,
                          std::string* error) {
    const std::size_t frames = std::min(file.frames(), 2 * kEdgeFrames + kMaxFrames + lag);
    out->sampleRate = file.sample_rate();
    out->planes.assign(file.channels(), std::vector<float>(frames));
    std::vector<float*> planes;
    for (auto& plane : out->planes) planes.push_back(plane.data());
    return file.read(planes.data(), frames, error) == frames;
}

bool read_bytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The offset of each channel record of a configuration (bands, then groups of records), or
// false when the bytes are not laid out as their counts say.
bool channel_records(const std::vector<uint8_t>& c, std::vector<std::size_t>* offsets) {
    if (c.size() < 8) return false;
    const std::size_t bands = std::size_t(c[5]) << 8 | c[6];
    std::size_t at = 7 + 12 * bands;
    if (at >= c.size()) return false;
    const std::size_t groups = c[at++];
    for (std::size_t g = 0; g < groups; ++g) {
        if (at >= c.size()) return false;
        const std::size_t n = c[at++];
        for (std::size_t k = 0; k < n; ++k, at += kChannelRecordBytes) {
            if (c.size() - at < kChannelRecordBytes) return false;
            offsets->push_back(at);
        }
    }
    return at == c.size();
}

int write_reordered_config(const std::string& in, const std::string& out,
                           const std::vector<int>& order) {
    std::vector<uint8_t> config;
    if (!read_bytes(in, &config)) return failed("cannot read " + in);
    std::vector<std::size_t> records;
    if (!channel_records(config, &records))
        return failed(in + " is not a spatial metadata configuration");
    if (records.size() != order.size())
        return failed(in + " describes " + std::to_string(records.size()) + " channels, not " +
                      std::to_string(order.size()));
    std::vector<uint8_t> result = config;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const auto from = config.begin() + static_cast<long>(records[order[j]]);
        std::copy(from, from + kChannelRecordBytes, result.begin() + static_cast<long>(records[j]));
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(result.data()), static_cast<long>(result.size()));
    if (!file.flush()) return failed("cannot write " + out);
    return kExitOk;
}

int run_match_channels(int argc, char** argv) {
    double minimum = 0.99;
    std::string configIn, configOut;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            print_help();
            return kExitOk;
        }
        if (arg == "--min" || arg == "--config" || arg == "--config-out") {
            if (i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--min") {
                if (!parse_double(value, &minimum) || minimum < -1 || minimum > 1)
                    return usage("--min takes a number from -1 to 1, not '" + value + "'");
            } else {
                (arg == "--config" ? configIn : configOut) = value;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage("unknown option " + arg);
        files.push_back(arg);
    }
    if (files.size() != 2) return usage("needs REFERENCE.wav and DECODED.wav");
    if (configIn.empty() != configOut.empty())
        return usage("--config and --config-out go together");

    vekwav::WavReader referenceFile, decodedFile;
    std::string error;
    if (!referenceFile.open(files[0], &error) || !decodedFile.open(files[1], &error))
        return failed(error);
    if (referenceFile.channels() != decodedFile.channels())
        return failed(files[1] + " has " + std::to_string(decodedFile.channels()) +
                      " channels; the reference has " + std::to_string(referenceFile.channels()));
    vekwav::WavAudio reference, decoded;
    if (!read_compared_frames(referenceFile, 0, &reference, &error) ||
        !read_compared_frames(decodedFile, kLags[std::size(kLags) - 1], &decoded, &error))
        return failed(error);

    const int channels = reference.channels();
    std::vector<int> order(channels, -1);
    std::vector<bool> taken(channels, false);
    bool ok = true;
    for (int j = 0; j < channels; ++j) {
        std::vector<double> score(channels, -2.0);
        double best = -2.0;
        for (int r = 0; r < channels; ++r) {
            for (std::size_t lag : kLags)
                score[r] =
                    std::max(score[r], correlation(reference.planes[r], decoded.planes[j], lag));
            best = std::max(best, score[r]);
        }
        // Reference channels that carry the same signal (microphones a plane wave reaches at
        // once) match equally well: of those, a channel not yet taken, its own index first.
        for (int r = 0; r < channels; ++r) {
            if (score[r] < best - kTieMargin || taken[r]) continue;
            if (order[j] < 0 || r == j) order[j] = r;
        }
        if (order[j] < 0) {
            for (int r = 0; r < channels && order[j] < 0; ++r)
                if (score[r] == best) order[j] = r;
        }
        std::printf("channel %d %d %.4f\n", j, order[j], score[order[j]]);
        if (score[order[j]] < minimum || taken[order[j]]) ok = false;
        taken[order[j]] = true;
    }
    std::printf("order");
    for (int r : order) std::printf(" %d", r);
    std::printf("\n");
    std::fflush(stdout);
    if (!ok) return failed("the decoded channels do not each match a reference channel");
    if (!configIn.empty()) return write_reordered_config(configIn, configOut, order);
    return kExitOk;
}

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_SUBCOMMAND(kMatchChannelsRegistered, "match-channels",
                       "find which reference channel each decoded channel carries",
                       &vekspatial::run_match_channels)

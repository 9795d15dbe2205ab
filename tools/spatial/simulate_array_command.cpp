// vek-spatial simulate-array --device tz0|tz1 (--source AZ,EL | --diffuse) IN.wav OUT.wav
// The signals an eight-microphone array would record from a mono source arriving as a plane
// wave, or from a diffuse field, by the fixed model of vrprocessor/testsupport/array_simulator.h.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/spatial/option_values.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vekspatial {
namespace {

namespace simulation = vrprocessor::simulation;

constexpr const char* kName = "vek-spatial simulate-array";

// Goes to standard output, while errors go to stderr. The model section is the simulator's own
// text, so it is changed there and not here.
void print_help() {
    std::printf(
        "usage: vek-spatial simulate-array --device tz0|tz1 (--source AZ,EL | --diffuse)\n"
        "                                  [--seed N] IN.wav OUT.wav\n"
        "\n"
        "Simulates an eight-microphone array of the device's arrangement.\n"
        "  IN.wav   mono, 16-bit PCM or 32-bit float, 48000 Hz: the source signal (for\n"
        "           --diffuse only its length and RMS level count)\n"
        "  OUT.wav  8 channels of 32-bit float at 48000 Hz, as many frames as IN\n"
        "\n"
        "options:\n"
        "  --device tz0|tz1  arrangement: tz0 the square array, tz1 the cube\n"
        "  --source AZ,EL    a plane wave from this direction in degrees (azimuth positive to\n"
        "                    the left, elevation positive up)\n"
        "  --diffuse         a diffuse field instead\n"
        "  --seed N          seed of the diffuse field's noise (default 1)\n"
        "\n"
        "model:\n%s"
        "\n"
        "exit status: 0 success, 1 IN cannot be used or OUT cannot be written, 2 usage error\n",
        simulation::array_model_description());
}

// Returns the status so that a caller can report and leave in one statement; failed() does the
// same for files that cannot be used.
int usage(const std::string& message) {
    std::fprintf(stderr, "%s: %s (see vek-spatial simulate-array --help)\n", kName,
                 message.c_str());
    return kExitUsage;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    return kExitFailed;
}

// Root mean square, summed in double so that long signals lose little precision. Samples 0.6 and
// 0.8 give a sum of 1.0, a mean of 0.5 and a result of about 0.707. An empty signal gives 0
// instead of a division by zero.
double rms(const std::vector<float>& v) {
    double sum = 0.0;
    for (float x : v) sum += static_cast<double>(x) * x;
    return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

// Reads all arguments first, then checks that they fit together, then judges IN, and simulates and
// writes last. A usage error is thus found before any file is opened, and OUT is not touched until
// the whole result is in memory.
int run_simulate_array(int argc, char** argv) {
    // -1 marks a missing --device; the valid values are 0 and 1.
    int tuning = -1;
    bool haveSource = false, diffuse = false;
    Direction source;
    int seed = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes effect when the loop reaches it, so required options may be missing, but a bad
        // argument before it is reported first.
        if (arg == "--help") {
            print_help();
            return kExitOk;
        }
        if (arg == "--diffuse") {
            diffuse = true;
            continue;
        }
        if (arg == "--device" || arg == "--source" || arg == "--seed") {
            // Checked before i moves on, so argv is not read past its end. The next argument is
            // taken as the value whatever it starts with, which lets "--source -30,0" through.
            if (i + 1 >= argc) return usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--device") {
                if (value != "tz0" && value != "tz1")
                    return usage("--device takes tz0 or tz1, not '" + value + "'");
                tuning = value == "tz0" ? 0 : 1;
            } else if (arg == "--seed") {
                // Negative seeds are refused because the value is later cast to an unsigned 32-bit
                // number.
                if (!parse_int(value, &seed) || seed < 0)
                    return usage("--seed takes a whole number from 0, not '" + value + "'");
            } else {
                std::vector<Direction> list;
                std::string error;
                if (!parse_directions(value, &list, &error)) return usage("--source: " + error);
                // The parser accepts a list such as "30,0;60,0", but a plane wave has a single
                // direction.
                if (list.size() != 1) return usage("--source takes one direction AZ,EL");
                source = list[0];
                haveSource = true;
            }
            continue;
        }
        // A lone "-" is shorter than the test demands and counts as a file name.
        if (arg.size() > 1 && arg[0] == '-') return usage("unknown option " + arg);
        files.push_back(arg);
    }
    if (tuning < 0) return usage("needs --device tz0 or tz1");
    // Equal flags mean that both or neither were given, so one comparison catches the two cases.
    if (haveSource == diffuse) return usage("needs one of --source AZ,EL and --diffuse");
    if (files.size() != 2) return usage("needs IN.wav and OUT.wav");

    // IN is judged by its header before its samples are read.
    vekwav::WavReader header;
    std::string error;
    if (!header.open(files[0], &error)) return failed(error);
    if (header.channels() != 1)
        return failed(files[0] + " has " + std::to_string(header.channels()) +
                      " channels; the source must be mono");
    if (header.sample_rate() != simulation::kSimulationRate)
        return failed(files[0] + " is at " + std::to_string(header.sample_rate()) +
                      " Hz; the array model runs at 48000 Hz");
    // OUT is far larger than IN: eight float channels take 32 bytes a frame against 2 for 16-bit
    // mono, so 1,000,000 frames grow from 2 MB to 32 MB. An IN that is a valid WAV can therefore
    // still be too long, and is refused before its samples are loaded.
    if (header.frames() >
        vekwav::max_wav_frames(simulation::kSimulatedMics, vekwav::WavEncoding::kFloat32))
        return failed(files[0] + " has " + std::to_string(header.frames()) + " frames; " +
                      std::to_string(simulation::kSimulatedMics) +
                      " float channels of as many would be too long for WAV");
    vekwav::WavAudio in;
    if (!vekwav::read_wav(files[0], &in, &error)) return failed(error);

    vekwav::WavAudio out;
    out.sampleRate = simulation::kSimulationRate;
    // The diffuse field uses just IN's length, level and seed, whereas the plane wave uses the
    // samples themselves. planes[0] is IN's one channel, as the header check has refused other
    // counts.
    out.planes = diffuse ? simulation::simulate_diffuse_field(in.frames(),
                                                              static_cast<float>(rms(in.planes[0])),
                                                              static_cast<uint32_t>(seed))
                         : simulation::simulate_plane_wave(in.planes[0], tuning, source.azimuthDeg,
                                                           source.elevationDeg);
    if (!vekwav::write_wav_float(files[1], out, &error)) return failed(error);
    return kExitOk;
}

}  // namespace
}  // namespace vekspatial

// The command function sits in an unnamed namespace, so this registration is how the tool reaches
// it by name.
VEK_SPATIAL_SUBCOMMAND(kSimulateArrayRegistered, "simulate-array",
                       "simulate an eight-microphone array recording a plane wave or diffuse field",
                       &vekspatial::run_simulate_array)

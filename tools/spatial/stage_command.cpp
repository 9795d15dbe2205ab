/*
 * Carries a mono WAV file through one processing stage, which the caller describes with callbacks.
 * The command line is parsed and checked in full before IN is opened, and mistakes in it return
 * the usage status. Failures from opening IN onward return the failed status. The audio then
 * passes through a single set of block buffers, so memory use does not grow with the file.
 */
#include "tools/spatial/stage_command.h"

#include <algorithm>
#include <cstdio>

#include "tools/spatial/option_values.h"
#include "tools/spatial/subcommands.h"

namespace vekspatial {
namespace {

int usage(const StageCommand& c, const std::string& message) {
    std::fprintf(stderr, "vek-spatial %s: %s (see vek-spatial %s --help)\n", c.name,
                 message.c_str(), c.name);
    return kExitUsage;
}

int failed(const StageCommand& c, const std::string& message) {
    std::fprintf(stderr, "vek-spatial %s: %s\n", c.name, message.c_str());
    return kExitFailed;
}

// A run that failed half-way leaves no OUT behind.
int discard(const StageCommand& c, vekwav::WavWriter* out, const std::string& path,
            const std::string& message) {
    // Closed before the removal, since some platforms refuse to delete an open file. The close
    // error is ignored because message already gives the cause.
    out->close(nullptr);
    std::remove(path.c_str());
    return failed(c, message);
}

}  // namespace

int run_stage_command(const StageCommand& c, int argc, char** argv) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const CommandWord word = classify_word(argv[i], optionsEnded);
        if (word.kind == CommandWord::kFile) {
            files.push_back(word.text);
            continue;
        }
        if (word.kind == CommandWord::kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        const std::string& arg = word.text;
        // Acts as soon as it is reached, so help needs no file names, but a wrong option before it
        // is reported instead.
        if (arg == "--help") {
            std::fputs(c.help, stdout);
            return kExitOk;
        }
        std::string value = word.value;
        const bool inlineValue = word.inlineValue;
        const StageCommand::Option* option = nullptr;
        for (const auto& o : c.options)
            if (arg == o.name) option = &o;
        if (!option) return usage(c, "unknown option " + arg);
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) return usage(c, arg + " needs a value");
            // The next word is taken as the value even if it starts with dashes, and the loop does
            // not look at it again.
            value = argv[++i];
        } else if (!option->takesValue && inlineValue) {
            return usage(c, arg + " takes no value");
        }
        std::string error;
        if (!c.take(arg, value, &error)) return usage(c, error);
    }
    // Files may stand between options; the first one is IN and the second OUT.
    if (files.size() != 2) return usage(c, "needs IN.wav and OUT.wav");
    std::string error;
    if (c.check && !c.check(&error)) return usage(c, error);

    vekwav::WavReader in;
    if (!in.open(files[0], &error)) return failed(c, error);
    if (in.channels() != 1)
        return failed(c,
                      "IN.wav has " + std::to_string(in.channels()) + " channels; it must be mono");
    if (in.frames() > vekwav::max_wav_frames(c.outputChannels, vekwav::WavEncoding::kFloat32))
        return failed(c, "IN.wav has " + std::to_string(in.frames()) +
                             " frames; OUT.wav of as many would be too long for WAV");
    // The stage is made before OUT is opened, so a refusal here does not touch an existing OUT.
    if (!c.start(in.sample_rate(), &error)) return failed(c, error);
    vekwav::WavWriter out;
    if (!out.open(files[1], c.outputChannels, in.sample_rate(), vekwav::WavEncoding::kFloat32,
                  &error))
        return failed(c, error);
    std::vector<float> block(c.block);
    std::vector<std::vector<float>> outPlanes(c.outputChannels, std::vector<float>(c.block));
    std::vector<float*> outPointers;
    for (auto& plane : outPlanes) outPointers.push_back(plane.data());
    // With 480 frames per block, and reads that come back full, 1000 frames go as 480, 480 and 40.
    // An IN without frames skips the loop.
    for (std::size_t left = in.frames(); left > 0;) {
        float* inPlane = block.data();
        const std::size_t n = in.read(&inPlane, std::min<std::size_t>(c.block, left), &error);
        // Nothing read while frames are still due is an error; going on would loop forever, as
        // left would not shrink.
        if (n == 0) return discard(c, &out, files[1], error);
        // Clears what the previous block left behind the n new frames. The stage gets a full
        // block, but only n frames are written.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(n), block.end(), 0.0f);
        c.process(block.data(), outPointers.data());
        if (!out.write(outPointers.data(), n, &error)) return discard(c, &out, files[1], error);
        left -= n;
    }
    if (!out.close(&error)) return failed(c, error);
    return kExitOk;
}

}  // namespace vekspatial

#include "tools/spatial/stage_command.h"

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
            value = argv[++i];
        } else if (!option->takesValue && inlineValue) {
            return usage(c, arg + " takes no value");
        }
        std::string error;
        if (!c.take(arg, value, &error)) return usage(c, error);
    }
    if (files.size() != 2) return usage(c, "needs IN.wav and OUT.wav");
    std::string error;
    if (c.check && !c.check(&error)) return usage(c, error);

    vekwav::WavAudio in, out;
    if (!vekwav::read_wav(files[0], &in, &error)) return failed(c, error);
    if (in.channels() != 1)
        return failed(c,
                      "IN.wav has " + std::to_string(in.channels()) + " channels; it must be mono");
    if (!c.run(in, &out, &error)) return failed(c, error);
    if (!vekwav::write_wav_float(files[1], out, &error)) return failed(c, error);
    return kExitOk;
}

}  // namespace vekspatial

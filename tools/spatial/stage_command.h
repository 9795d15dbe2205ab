#pragma once
// What vek-spatial's stage subcommands (lcfb, reverb) share: a mono WAV in, run block by block
// through one stage of the processing library, a 32-bit float WAV out with exactly as many
// frames (the last block zero-padded, the stage's latency kept). Options take "--name value" or
// "--name=value"; "--" ends them. IN is checked from its header (mono, and an OUT of its length
// fits a WAV file) before any work, and streamed: one block in memory, whatever its length.
#include <functional>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"

namespace vekspatial {

struct StageCommand {
    const char* name;  // "lcfb"
    const char* help;  // the whole --help text
    // Options: their names, and whether each takes a value.
    struct Option {
        const char* name;
        bool takesValue;
    };
    std::vector<Option> options;
    // Called once per option found, in command-line order; false with a reason for a bad value.
    std::function<bool(const std::string& name, const std::string& value, std::string* error)> take;
    // Called after the options, before IN is read; false with a reason (usage) when one is missing.
    std::function<bool(std::string* error)> check;
    // Frames per block and output channels of the stage.
    int block = 0;
    int outputChannels = 1;
    // Called once IN's header is read, with its sample rate: makes the stage. False with a
    // reason when the stage cannot run on IN (its rate) or cannot be made.
    std::function<bool(int sampleRate, std::string* error)> start;
    // One block: `block` frames of IN (the last block zero-padded) into outputChannels planes of
    // `block` frames.
    std::function<void(const float* in, float* const* out)> process;
};

// Parses argv (argv[0] is the subcommand), reads IN, runs the stage, writes OUT. Returns an exit
// status of subcommands.h; messages go to stderr as "vek-spatial NAME: ...".
int run_stage_command(const StageCommand& command, int argc, char** argv);

}  // namespace vekspatial

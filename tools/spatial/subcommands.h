#pragma once
// Subcommands of vek-spatial. Each lives in its own file and registers itself at start-up with
// VEK_SPATIAL_SUBCOMMAND; main() dispatches on the first argument.
#include <vector>

namespace vekspatial {

// Exit status of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the work could not be done; stderr says why
constexpr int kExitUsage = 2;   // the command line is wrong

struct Subcommand {
    const char* name;
    const char* summary;  // one line for the list of subcommands
    // argv[0] is the subcommand's name; returns the exit status.
    int (*run)(int argc, char** argv);
};

// Adds a subcommand; returns true so it can initialise a namespace-scope constant.
bool register_subcommand(const Subcommand& subcommand);
// Every registered subcommand, sorted by name.
std::vector<Subcommand> subcommands();

}  // namespace vekspatial

#define VEK_SPATIAL_SUBCOMMAND(id, name, summary, run)                       \
    namespace {                                                              \
    const bool id = ::vekspatial::register_subcommand({name, summary, run}); \
    }

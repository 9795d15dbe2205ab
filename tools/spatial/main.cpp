// vek-spatial COMMAND [options] ...
// Diagnostic front end of the spatial audio processing library: renders WAV files through any
// processor kind of the library's registry (render) and runs its stages on their own. Every
// subcommand documents its options and output formats under --help.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/help_option.h"
#include "tools/spatial/subcommands.h"

namespace {

void print_usage(FILE* to) {
    std::fprintf(to,
                 "usage: vek-spatial COMMAND [options] ...\n"
                 "       vek-spatial COMMAND --help\n\n"
                 "commands:\n");
    for (const auto& s : vekspatial::subcommands())
        std::fprintf(to, "  %-16s %s\n", s.name, s.summary);
    std::fprintf(to,
                 "\nexit status: 0 success, 1 the work failed (stderr says why), 2 usage "
                 "error\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return vekspatial::kExitUsage;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        print_usage(stdout);
        return vekspatial::kExitOk;
    }
    for (const auto& s : vekspatial::subcommands())
        if (command == s.name) return s.run(argc - 1, argv + 1);
    // Help asked for anywhere but after a command, which answers it itself.
    if (vektools::asksForHelp(argc, argv)) {
        print_usage(stdout);
        return vekspatial::kExitOk;
    }
    std::fprintf(stderr, "vek-spatial: unknown command '%s'\n", command.c_str());
    print_usage(stderr);
    return vekspatial::kExitUsage;
}

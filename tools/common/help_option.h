// The --help option every tool answers: its usage on standard output and exit status 0,
// whatever else stands on the command line (a file named "--help" is never opened).
#pragma once

#include <cstdio>
#include <cstring>

namespace vektools {

// True when an argument is "--help" or "-h".
inline bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// Prints the usage text for a --help request; the tool's exit status.
inline int printHelp(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

}  // namespace vektools

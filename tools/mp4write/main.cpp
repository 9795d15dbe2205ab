// vek-mp4write DESCRIPTION.json OUTPUT.mp4
// Writes an MP4 fixture from a JSON description (tools/mp4write/README.md). DESCRIPTION may
// be "-" for standard input. Exit status 0 on success, 1 with a one-line reason otherwise.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/common/help_option.h"
#include "tools/mp4write/description.h"
#include "tools/mp4write/json.h"
#include "tools/mp4write/mp4_writer.h"

namespace {
const char kUsage[] = "usage: vek-mp4write DESCRIPTION.json|- OUTPUT.mp4\n";
}

int main(int argc, char** argv) {
    // Help is tested before the argument count, since a lone help option would otherwise be
    // answered as a usage error.
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        // Wrong usage exits with 2, which tells it apart from a failed read, parse or write.
        return 2;
    }
    std::string text;
    if (std::string(argv[1]) == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::FILE* f = std::fopen(argv[1], "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "vek-mp4write: cannot open %s\n", argv[1]);
            return 1;
        }
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    mp4write::Json description;
    mp4write::FileSpec spec;
    std::string error;
    // The steps run in order and stop at the first failure, so error holds that step's reason and
    // the output path is not reached with a bad description. Empty input fails in the first step,
    // at byte 0.
    if (!mp4write::parseJson(text, description, error) ||
        !mp4write::buildFileSpec(description, spec, error) ||
        !mp4write::writeFileToPath(spec, argv[2], error)) {
        std::fprintf(stderr, "vek-mp4write: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

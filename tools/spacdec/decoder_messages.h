#pragma once
// Why the spatial decoder refused, in words. The library answers with a few result codes, each
// standing for several causes; the tool knows what it handed over (the metadata configuration,
// the transport's rate and channels, the output it asked for) and names the cause from that.
// Printed as "<operation> <code>: <why>" on standard output, so that the code stays first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vekspacdec {

// What a subcommand gave init, and what it knows of the transport.
struct InitFacts {
    bool coded = false;                   // "spac" (AAC transport) rather than "spac-raw"
    std::vector<uint8_t> metadataConfig;  // the spatial metadata configuration
    long sampleRate = -1;                 // of the transport; -1 when unknown
    long transportChannels = -1;          // -1 when unknown
    std::size_t headerBytes = 0;          // "spac-raw": the length of the decoder header
    std::string mode;                     // "binaural" or "loudspeakers"
    int outputs = 2;
    std::string layout;  // empty: none
};

// The words for a non-zero result of init.
std::string init_failure(int code, const InitFacts& facts);

// Why the metadata reader refuses a configuration of these bytes; empty when it reads it.
std::string config_unreadable(const std::vector<uint8_t>& config);

// The words for a non-zero result of decode ("spac" when `coded`), `decoded` pieces having
// gone well before it.
std::string decode_failure(int code, bool coded, std::size_t decoded);

// The words for a non-zero result of setOrientation.
std::string orientation_failure(int code);

// Prints "<operation> <code>: <why>" on standard output.
void print_failure(const char* operation, int code, const std::string& why);

}  // namespace vekspacdec

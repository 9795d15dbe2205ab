#pragma once
// What the vek-spacdec subcommands share: the decoder options, the decode loop through the
// exported decoder and the WAV output.
#include <cstdint>
#include <string>
#include <vector>

#include "vekaudiodecoder/vek_audio_decoder.h"

namespace vekspacdec {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // a decoder result or a file that cannot be read or written
constexpr int kExitUsage = 2;

struct DecodeOptions {
    std::string mode = "binaural";
    int outputs = 2;
    std::string layout;  // empty: none
    int inFormat = vekaudiodecoder::kSpatialPcmInt16;
    int outFormat = vekaudiodecoder::kSpatialPcmInt16;
    std::string headerHex;  // empty: made from the input
    bool orient = false;
    double yawDeg = 0.0, pitchDeg = 0.0, rollDeg = 0.0;
};

// Takes argv[i] (and its value) when it is a decoder option; false otherwise. *error is set for
// a bad value. `allowed` lists the options the subcommand accepts.
bool take_decode_option(int argc, char** argv, int* i, const std::vector<std::string>& allowed,
                        DecodeOptions* options, std::string* error);

// Reads a whole file; false with a reason.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Collects decoded output and writes it: 16-bit WAV for int16 output, 32-bit float WAV for
// int24 and float output (int24 as value / 2^23).
class OutputCollector {
public:
    explicit OutputCollector(int format) : format_(format) {}
    void append(const vekaudiodecoder::SpatialDecodedAudio& out);
    // Drops the first `frames` frames collected (the coded stream's priming).
    void drop_front(std::size_t frames);
    bool write(const std::string& path, std::string* error) const;

private:
    int format_;
    int channels_ = 0;
    int rate_ = 0;
    std::vector<std::vector<float>> planes_;
};

// Prints a non-zero decoder result as "<operation> <code>" on standard output.
void print_result(const char* operation, int code);

}  // namespace vekspacdec

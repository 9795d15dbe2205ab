#pragma once
// What the vek-spacdec subcommands share: the decoder options, the decode loop through the
// exported decoder and the WAV output.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/wav/wav_file.h"
#include "tools/common/regular_file.h"
#include "tools/spacdec/decoder_messages.h"
#include "tools/spacdec/output_file.h"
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

// Splits a subcommand's arguments into decoder options (those in `allowed`) and paths. False
// with *error for an unknown option, a bad value, or other than `pathCount` paths (then
// *error = `usage`).
bool parse_arguments(int argc, char** argv, const std::vector<std::string>& allowed,
                     std::size_t pathCount, const char* usage, DecodeOptions* options,
                     std::vector<std::string>* paths, std::string* error);

// init, then the head orientation when the options give one. A non-zero result is printed
// ("init <code>: <why>", "orientation <code>: <why>", the cause found from `facts`) and
// kExitFailed returned; else kExitOk.
int start_decoder(vekaudiodecoder::VekAudioDecoder& decoder,
                  vekaudiodecoder::SpatialDecoderConfig* config,
                  vekaudiodecoder::SpatialDecodedAudio* info, vekaudiodecoder::AudioDecoder* coded,
                  const DecodeOptions& options, const InitFacts& facts);

// Releases a decoder made by VekAudioDecoder::create.
struct DecoderCloser {
    void operator()(vekaudiodecoder::VekAudioDecoder* d) const {
        vekaudiodecoder::VekAudioDecoder::destroy(d);
    }
};

// The longest metadata configuration the reader can take (32767 bands, 255 groups of 255
// channels): a longer file is no configuration and is not read.
constexpr std::size_t kMaxConfigBytes = 8 + 255 + 12 * 32767 + 12 * 255 * 255;

// Reads a whole regular file of at most `limit` bytes; false with a reason.
bool read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
               std::size_t limit = SIZE_MAX);

// The length of an open file; false when it cannot be told.
bool file_size(std::FILE* file, uint64_t* size);

// Streams decoded output to a WAV file as it comes: 16-bit for int16 output, 32-bit float for
// int24 and float output (int24 as value / 2^23). The file is opened with the first output's
// channels and rate (2 channels at 48000 Hz when nothing came and the run succeeded). It is
// written beside OUT and takes OUT's place at `close` (output_file.h): a refused, broken or
// stopped decode leaves no OUT behind, and an OUT that was there stays as it was.
class OutputWriter {
public:
    // `skipFrames`: leading frames left out (a coded stream's priming).
    OutputWriter(std::string path, int format, std::size_t skipFrames)
        : file_(std::move(path)), format_(format), skip_(skipFrames) {}
    bool append(const vekaudiodecoder::SpatialDecodedAudio& out, std::string* error);
    // Completes the WAV and puts it in OUT's place.
    bool close(std::string* error);
    // Closes and removes what was written; OUT is not touched.
    void discard();
    // Frames written so far.
    std::size_t frames() const { return frames_; }

private:
    bool open(int channels, int rate, std::string* error);
    // The WAV writer's message about the file written, about OUT instead.
    std::string named(const std::string& error) const;

    OutputFile file_;
    std::string written_;  // the path the WAV writer opened
    int format_;
    std::size_t skip_;
    std::size_t frames_ = 0;
    bool open_ = false;
    vekwav::WavWriter writer_;
    std::vector<std::vector<float>> planes_;
    std::vector<const float*> pointers_;
};

// True, saying so, when OUT is one of the run's inputs (the same file, under any name): the
// run would replace its own input with its output.
bool refuse_input_as_out(const std::string& out, const std::vector<std::string>& inputs);

// Ends a run that a stop signal stopped (the subcommands catch them while they decode,
// vektools::installFileStopSignals):
// prints `error` when the run's last step failed, discards `out`, says so, and returns 128 + the
// signal's number.
int stopped(OutputWriter* out, const std::string& error);

// A decode loop's count of pieces decoded, for its failure message.
struct DecodeReport {
    std::size_t decoded = 0;
};

// Prints a decode failure ("decode <code>: <why>") after `decoded` good pieces.
void report_decode_failure(int code, std::size_t decoded, bool coded = false);

}  // namespace vekspacdec

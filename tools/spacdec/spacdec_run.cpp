/*
 * Turns command-line words into decoder options, starts the decoder with them and streams decoded
 * samples into a WAV file. Parsing and file helpers hand their reason back in *error, while the
 * helpers that start the decoder, refuse an OUT or end a stopped run print to stderr themselves.
 * The writer creates its file at the first piece that carries data and turns interleaved samples
 * into one float plane per channel. Pieces must be appended in order; after the last one, close
 * puts the file in OUT's place and discard drops it.
 */
#include "tools/spacdec/spacdec_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/wav/wav_file.h"
#include "tools/common/stop_signals.h"

namespace vekspacdec {
namespace {

// Accepts the text only when all of it is a number: end == text catches an empty word, *end
// catches a tail as in 12x. errno is cleared first because strtol sets it on overflow but never
// resets it. On failure *value is left alone.
bool parse_int(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

// Unlike parse_int this writes *value even when it fails, and it checks no range: start_decoder
// reports angles that setOrientation refuses.
bool parse_double(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return !errno && end != text && !*end;
}

}  // namespace

// The result only says whether the word was an option; a bad value also returns true, so the
// caller must look at *error. *i is left on the value, so the caller's own ++i steps past both
// words.
bool take_decode_option(int argc, char** argv, int* i, const std::vector<std::string>& allowed,
                        DecodeOptions* o, std::string* error) {
    const std::string name = argv[*i];
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return false;
    if (*i + 1 >= argc) {
        *error = name + " needs a value";
        return true;
    }
    const char* value = argv[++*i];
    long n = 0;
    double d = 0.0;
    if (name == "--mode") {
        o->mode = value;
        if (o->mode != "binaural" && o->mode != "loudspeakers")
            *error = "--mode takes binaural or loudspeakers, not '" + o->mode + "'";
    } else if (name == "--outputs") {
        if (!parse_int(value, 1, 65535, &n))
            *error = std::string("--outputs takes 1..65535, not '") + value + "'";
        o->outputs = static_cast<int>(n);
    } else if (name == "--layout") {
        o->layout = value;
    } else if (name == "--in-format" || name == "--out-format") {
        if (!parse_int(value, 1, 3, &n)) *error = name + " takes 1, 2 or 3, not '" + value + "'";
        (name == "--in-format" ? o->inFormat : o->outFormat) = static_cast<int>(n);
    } else if (name == "--header") {
        o->headerHex = value;
    } else {  // --yaw, --pitch, --roll
        // Every allowed name not matched above lands here, and anything but yaw or pitch is stored
        // as roll, so a new option needs its own branch before this one.
        if (!parse_double(value, &d)) *error = name + " takes degrees, not '" + value + "'";
        (name == "--yaw" ? o->yawDeg : name == "--pitch" ? o->pitchDeg : o->rollDeg) = d;
        // Set even for an angle of 0, so an orientation given as zero still reaches
        // setOrientation.
        o->orient = true;
    }
    return true;
}

// *error must be empty on entry, as any text in it after an option counts as a failure. A value
// such as -30 after --yaw is consumed with its option and never tested as one; a lone - is taken
// as a path.
bool parse_arguments(int argc, char** argv, const std::vector<std::string>& allowed,
                     std::size_t pathCount, const char* usage, DecodeOptions* options,
                     std::vector<std::string>* paths, std::string* error) {
    for (int i = 0; i < argc; ++i) {
        if (take_decode_option(argc, argv, &i, allowed, options, error)) {
            if (!error->empty()) return false;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            *error = std::string("unknown option ") + argv[i];
            return false;
        } else {
            paths->push_back(argv[i]);
        }
    }
    if (paths->size() == pathCount) return true;
    *error = usage;
    return false;
}

int start_decoder(vekaudiodecoder::VekAudioDecoder& decoder,
                  vekaudiodecoder::SpatialDecoderConfig* config,
                  vekaudiodecoder::SpatialDecodedAudio* info, vekaudiodecoder::AudioDecoder* coded,
                  const DecodeOptions& options, const InitFacts& facts) {
    int result = decoder.init(config, info, coded);
    if (result != vekaudiodecoder::kSpatialOk) {
        // "spac" reports the transport the AAC decoder opened before the renderer is set up.
        InitFacts known = facts;
        // info is read although init failed, so the caller must pass it zeroed. A negative channel
        // count in the facts stands for not known; a known one is kept.
        if (known.transportChannels < 0 && info->channels > 0) {
            known.transportChannels = info->channels;
            known.sampleRate = info->sampleRate;
        }
        print_failure("init", result, init_failure(result, known));
        return kExitFailed;
    }
    if (!options.orient) return kExitOk;
    result = decoder.setOrientation(options.yawDeg, options.pitchDeg, options.rollDeg);
    if (result == vekaudiodecoder::kSpatialOk) return kExitOk;
    print_failure("orientation", result, orientation_failure(result));
    return kExitFailed;
}

bool read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
               std::size_t limit) {
    std::FILE* f = vektools::open_regular_file(path, error);
    if (!f) return false;
    bytes->clear();
    uint64_t size = 0;
    if (file_size(f, &size) && size > limit) {
        std::fclose(f);
        *error = path + " is " + std::to_string(size) + " bytes, more than a configuration can be";
        return false;
    }
    uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart, and
    // before fclose.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) *error = "cannot read " + path;
    return ok;
}

// Measures by seeking to the end, then goes back to where the file stood, so a caller can go on
// reading from the same place.
bool file_size(std::FILE* file, uint64_t* size) {
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (end < 0 || fseeko(file, at, SEEK_SET) != 0) return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool OutputWriter::open(int channels, int rate, std::string* error) {
    const auto encoding = format_ == vekaudiodecoder::kSpatialPcmInt16
                              ? vekwav::WavEncoding::kPcm16
                              : vekwav::WavEncoding::kFloat32;
    // The number of planes is fixed here, by the first piece, for the whole run.
    planes_.assign(channels, {});
    if (!file_.create(&written_, error)) return false;
    open_ = writer_.open(written_, channels, rate, encoding, error);
    if (!open_) *error = named(*error);
    return open_;
}

std::string OutputWriter::named(const std::string& error) const {
    // The writer names the file it writes, which has no name or a hidden one the run removes:
    // the user knows it as OUT.
    const std::string prefix = written_ + ": ";
    // Only a leading path is swapped: with a.tmp written for out.wav, "a.tmp: disk full" becomes
    // "out.wav: disk full". Other messages pass unchanged.
    if (error.compare(0, prefix.size(), prefix) != 0) return error;
    return file_.name() + ": " + error.substr(prefix.size());
}

bool OutputWriter::append(const vekaudiodecoder::SpatialDecodedAudio& out, std::string* error) {
    if (!out.data || out.channels == 0) return true;
    if (!open_ && !open(out.channels, static_cast<int>(out.sampleRate), error)) return false;
    const std::size_t channels = planes_.size();
    // sampleCount counts samples over all channels here: 2048 samples in 2 channels are 1024
    // frames.
    const std::size_t frames = out.sampleCount / out.channels;
    // The skip may span pieces: with 1500 to skip and pieces of 1024 frames, the first is dropped
    // whole, leaving 476, and the second keeps 548.
    const std::size_t skipped = std::min(skip_, frames);
    skip_ -= skipped;
    const auto* bytes = static_cast<const uint8_t*>(out.data);
    pointers_.clear();
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<float>& plane = planes_[c];
        plane.resize(frames - skipped);
        for (std::size_t f = skipped; f < frames; ++f) {
            const std::size_t i = f * out.channels + c;
            float v;
            if (format_ == vekaudiodecoder::kSpatialPcmInt16) {
                int16_t s;
                std::memcpy(&s, bytes + 2 * i, 2);
                v = s / 32768.0f;
            } else if (format_ == vekaudiodecoder::kSpatialPcmInt24BE) {
                const uint8_t* b = bytes + 3 * i;
                const auto bits = static_cast<uint32_t>(b[0]) << 24 |
                                  static_cast<uint32_t>(b[1]) << 16 |
                                  static_cast<uint32_t>(b[2]) << 8;
                // The three bytes fill the top of the word so that their sign bit becomes the sign
                // of the int32; dividing by 2^31 then equals value / 2^23. Bytes 40 00 00 give
                // 0.5, C0 00 00 give -0.5.
                v = static_cast<float>(static_cast<int32_t>(bits)) / 2147483648.0f;
            } else {
                std::memcpy(&v, bytes + 4 * i, 4);
            }
            plane[f - skipped] = v;
        }
        // Taken after the resize, which may move the plane's storage.
        pointers_.push_back(plane.data());
    }
    if (frames == skipped) return true;
    frames_ += frames - skipped;
    if (writer_.write(pointers_.data(), frames - skipped, error)) return true;
    *error = named(*error);
    return false;
}

bool OutputWriter::close(std::string* error) {
    if (!open_ && !open(2, 48000, error)) return false;
    // Cleared before the writer is closed, so a discard after a failed close does not close it a
    // second time.
    open_ = false;
    if (writer_.close(error)) return file_.commit(error);
    *error = named(*error);
    file_.discard();
    return false;
}

void OutputWriter::discard() {
    // The writer is closed before its file is dropped; its error is not asked for, since the bytes
    // are thrown away.
    if (open_) writer_.close(nullptr);
    open_ = false;
    file_.discard();
}

bool refuse_input_as_out(const std::string& out, const std::vector<std::string>& inputs) {
    if (!is_one_of(out, inputs)) return false;
    std::fprintf(stderr,
                 "vek-spacdec: OUT %s is an input of the run (the same file): writing it would "
                 "replace that input\n",
                 out.c_str());
    return true;
}

int stopped(OutputWriter* out, const std::string& error) {
    // A write that the signal's cause made fail (EFBIG past the file size limit, EPIPE) says
    // what happened better than the signal's number alone.
    if (!error.empty()) std::fprintf(stderr, "vek-spacdec: %s\n", error.c_str());
    // Discarded before the message, which tells the user that OUT was not written.
    out->discard();
    std::fprintf(stderr, "vek-spacdec: stopped by signal %d; OUT not written\n",
                 static_cast<int>(vektools::gStopSignal));
    return vektools::stoppedExitCode();
}

void report_decode_failure(int code, std::size_t decoded, bool coded) {
    print_failure("decode", code, decode_failure(code, coded, decoded));
}

}  // namespace vekspacdec

#pragma once
// WAV files for the tools, tests and benchmarks: 16-bit PCM or 32-bit float samples (plain or
// WAVE_FORMAT_EXTENSIBLE headers, as FFmpeg writes for more than two channels) read into planar
// floats, and planar floats written as 32-bit float WAV. Not part of the deliverables.
//
// Reading never trusts the file: a chunk that runs past the end of the file, a format other than
// the two above, or a data size that is not a whole number of frames is refused with a message.
#include <cstddef>
#include <string>
#include <vector>

namespace vekwav {

// Largest channel count read or written: far above anything the processors take.
constexpr int kMaxWavChannels = 64;

enum class WavEncoding {
    kPcm16,    // 16-bit signed integers; read as value / 32768
    kFloat32,  // IEEE 754 single precision, read unchanged
};

// Planar audio: planes[c][i] is sample i of channel c; every plane holds frames() samples.
struct WavAudio {
    int sampleRate = 0;  // hertz
    std::vector<std::vector<float>> planes;

    int channels() const { return static_cast<int>(planes.size()); }
    std::size_t frames() const { return planes.empty() ? 0 : planes[0].size(); }
};

// Reads `path` into `out`. On failure returns false with a one-line reason in *error ("cannot
// open", "not a RIFF WAVE file", ...) and leaves `out` empty. `encoding` (may be null) receives
// how the samples were stored.
bool read_wav(const std::string& path, WavAudio* out, std::string* error,
              WavEncoding* encoding = nullptr);

// Writes `audio` as 32-bit float WAV (format tag 3, 44-byte header). Every plane must hold the
// same number of samples; 1 to kMaxWavChannels channels; false with a reason otherwise.
bool write_wav_float(const std::string& path, const WavAudio& audio, std::string* error);

// Writes `audio` as 16-bit PCM WAV, each sample rounded from value x 32768 and limited to the
// 16-bit range. Same rules as write_wav_float.
bool write_wav_pcm16(const std::string& path, const WavAudio& audio, std::string* error);

}  // namespace vekwav

#pragma once
// WAV files for the tools, tests and benchmarks: 16-bit PCM or 32-bit float samples (plain or
// WAVE_FORMAT_EXTENSIBLE headers, as FFmpeg writes for more than two channels) read into planar
// floats, and planar floats written as 32-bit float or 16-bit PCM WAV. Whole files (read_wav,
// write_wav_*), or streamed a slice at a time (WavReader, WavWriter) when a file need not sit in
// memory. Not part of the deliverables.
//
// Reading never trusts the file: a chunk that runs past the end of the file, a format other than
// the two above, or a data size that is not a whole number of frames is refused with a message.
// Only a regular file is read (a FIFO, a device or a folder is refused, without waiting for a
// writer).
#include <cstddef>
#include <cstdio>
#include <memory>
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

struct FileCloser {
    void operator()(FILE* f) const;
};

// Reads a WAV file front to back.
class WavReader {
public:
    // Reads the header and stands at the first frame. False with a one-line reason in *error
    // ("cannot open", "not a RIFF WAVE file", ...).
    bool open(const std::string& path, std::string* error);
    // Reads up to `frames` frames into planes[c][0 ..] (channels() pointers); returns the frames
    // read, 0 at the end. A short read inside the data chunk is an error (*error set, 0 back).
    std::size_t read(float* const* planes, std::size_t frames, std::string* error);

    int channels() const { return channels_; }
    int sample_rate() const { return rate_; }
    std::size_t frames() const { return frames_; }  // in the whole file
    WavEncoding encoding() const { return encoding_; }

private:
    std::unique_ptr<FILE, FileCloser> file_;
    std::string path_;
    int channels_ = 0;
    int rate_ = 0;
    WavEncoding encoding_ = WavEncoding::kFloat32;
    std::size_t frames_ = 0;
    std::size_t left_ = 0;  // frames not yet read from the file
    // Frames read ahead, as stored: sliceFrames_ of them, handed out from slicePosition_ on.
    std::unique_ptr<unsigned char[]> slice_;
    std::size_t sliceCapacity_ = 0;  // frames
    std::size_t sliceFrames_ = 0;
    std::size_t slicePosition_ = 0;
};

// Writes a WAV file front to back; the sizes in the header are filled in by close().
class WavWriter {
public:
    ~WavWriter();
    // 1 to kMaxWavChannels channels, float or 16-bit (each sample rounded from value x 32768 and
    // limited to the 16-bit range).
    bool open(const std::string& path, int channels, int sampleRate, WavEncoding encoding,
              std::string* error);
    // Appends `frames` frames from planes[c][0 ..] (channels pointers).
    bool write(const float* const* planes, std::size_t frames, std::string* error);
    // Fills in the sizes and closes; false when anything could not be written. A write that
    // failed is reported with its cause ("PATH: cannot write (No space left on device)").
    bool close(std::string* error);

private:
    // Writes the frames collected in slice_ to the file; false (and failed_ set) when it cannot.
    bool flush();
    // Marks the file failed, keeping the cause of the write that failed.
    void failWrite();
    // "cannot write", with the cause of the first failed write when one is known.
    std::string writeFailure() const;

    std::unique_ptr<FILE, FileCloser> file_;
    std::string path_;
    int channels_ = 0;
    WavEncoding encoding_ = WavEncoding::kFloat32;
    unsigned long long dataBytes_ = 0;  // appended so far, written or collected
    bool failed_ = false;
    int cause_ = 0;  // errno of the first write that failed; 0 when none or unknown
    // Frames collected, as stored, until a whole slice goes to the file at once.
    std::unique_ptr<unsigned char[]> slice_;
    std::size_t sliceCapacity_ = 0;  // frames
    std::size_t sliceFrames_ = 0;
};

// The most frames a WAV file of `channels` channels in `encoding` can hold: its sizes are 32-bit.
// A writer refuses more ("too long for WAV"); a tool that knows its output's length from its
// input's header checks it against this before any work.
std::size_t max_wav_frames(int channels, WavEncoding encoding);

// Reads `path` into `out`. On failure returns false with a one-line reason in *error and leaves
// `out` empty. `encoding` (may be null) receives how the samples were stored.
bool read_wav(const std::string& path, WavAudio* out, std::string* error,
              WavEncoding* encoding = nullptr);

// Writes `audio` as 32-bit float WAV (format tag 3, 44-byte header). Every plane must hold the
// same number of samples; 1 to kMaxWavChannels channels; false with a reason otherwise.
bool write_wav_float(const std::string& path, const WavAudio& audio, std::string* error);

// Writes `audio` as 16-bit PCM WAV. Same rules as write_wav_float.
bool write_wav_pcm16(const std::string& path, const WavAudio& audio, std::string* error);

}  // namespace vekwav

#include "common/wav/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vekwav {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The "fmt " chunk of a plain header, and of an extensible one (which adds the valid bits, the
// channel mask and the 16-byte sub-format whose first two bytes are the plain format tag).
constexpr uint32_t kPlainFmtSize = 16;
constexpr uint32_t kExtensibleFmtSize = 40;
constexpr uint32_t kHeaderSize = 44;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool fail(std::string* error, const std::string& path, const char* why) {
    if (error) *error = path + ": " + why;
    return false;
}

struct Format {
    uint16_t tag = 0;  // kFormatPcm or kFormatFloat after resolving an extensible header
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

bool parse_fmt(const uint8_t* p, uint32_t size, Format* f) {
    if (size < kPlainFmtSize) return false;
    f->tag = le16(p);
    f->channels = le16(p + 2);
    f->rate = le32(p + 4);
    f->blockAlign = le16(p + 12);
    f->bits = le16(p + 14);
    if (f->tag == kFormatExtensible) {
        if (size < kExtensibleFmtSize) return false;
        f->tag = le16(p + 24);  // first two bytes of the sub-format GUID
    }
    return true;
}

// Reads the whole file; false when it cannot be read.
bool slurp(const std::string& path, std::vector<uint8_t>* bytes) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    bytes->resize(static_cast<std::size_t>(size));
    return size == 0 || std::fread(bytes->data(), 1, bytes->size(), f.get()) == bytes->size();
}

bool write_wav(const std::string& path, const WavAudio& audio, std::string* error, bool asFloat) {
    const int channels = audio.channels();
    if (channels < 1 || channels > kMaxWavChannels)
        return fail(error, path, "unsupported channel count");
    const std::size_t frames = audio.frames();
    for (const auto& plane : audio.planes)
        if (plane.size() != frames) return fail(error, path, "channels of different lengths");
    const int bytesPerSample = asFloat ? 4 : 2;
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * bytesPerSample;
    if (dataBytes > 0xFFFFFFFFull - kHeaderSize) return fail(error, path, "too long for WAV");

    uint8_t header[kHeaderSize];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, static_cast<uint32_t>(kHeaderSize - 8 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, kPlainFmtSize);
    put16(header + 20, asFloat ? kFormatFloat : kFormatPcm);
    put16(header + 22, static_cast<uint16_t>(channels));
    put32(header + 24, static_cast<uint32_t>(audio.sampleRate));
    put32(header + 28, static_cast<uint32_t>(audio.sampleRate) * channels * bytesPerSample);
    put16(header + 32, static_cast<uint16_t>(channels * bytesPerSample));
    put16(header + 34, static_cast<uint16_t>(8 * bytesPerSample));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, static_cast<uint32_t>(dataBytes));

    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return fail(error, path, "cannot open for writing");
    bool ok = std::fwrite(header, 1, kHeaderSize, f.get()) == kHeaderSize;
    // Interleaved in slices, so a long file needs no second copy in memory.
    constexpr std::size_t kSliceFrames = 4096;
    std::vector<uint8_t> slice(kSliceFrames * channels * bytesPerSample);
    for (std::size_t start = 0; ok && start < frames; start += kSliceFrames) {
        const std::size_t n = std::min(kSliceFrames, frames - start);
        uint8_t* p = slice.data();
        for (std::size_t i = start; i < start + n; ++i) {
            for (int c = 0; c < channels; ++c) {
                const float v = audio.planes[c][i];
                if (asFloat) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    put32(p, bits);
                } else {
                    const float scaled = std::nearbyint(v * 32768.0f);
                    const float limited = scaled > 32767.0f    ? 32767.0f
                                          : scaled < -32768.0f ? -32768.0f
                                                               : scaled;
                    put16(p, static_cast<uint16_t>(static_cast<int16_t>(limited)));
                }
                p += bytesPerSample;
            }
        }
        const std::size_t bytes = n * channels * bytesPerSample;
        ok = std::fwrite(slice.data(), 1, bytes, f.get()) == bytes;
    }
    FILE* raw = f.release();
    if (std::fclose(raw) != 0) ok = false;
    return ok || fail(error, path, "cannot write");
}

}  // namespace

bool read_wav(const std::string& path, WavAudio* out, std::string* error, WavEncoding* encoding) {
    *out = WavAudio{};
    std::vector<uint8_t> bytes;
    if (!slurp(path, &bytes)) return fail(error, path, "cannot open");
    const uint64_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail(error, path, "not a RIFF WAVE file");

    Format format;
    bool haveFormat = false;
    uint64_t pos = 12;
    while (true) {
        if (pos + 8 > size) return fail(error, path, "no data chunk");
        const uint8_t* chunk = bytes.data() + pos;
        const uint64_t chunkSize = le32(chunk + 4);
        if (chunkSize > size - pos - 8) return fail(error, path, "a chunk runs past the end");
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!parse_fmt(body, static_cast<uint32_t>(chunkSize), &format))
                return fail(error, path, "malformed fmt chunk");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail(error, path, "data chunk before fmt chunk");
            const bool pcm16 = format.tag == kFormatPcm && format.bits == 16;
            const bool float32 = format.tag == kFormatFloat && format.bits == 32;
            if (!pcm16 && !float32)
                return fail(error, path, "samples are neither 16-bit PCM nor 32-bit float");
            if (format.channels < 1 || format.channels > kMaxWavChannels)
                return fail(error, path, "unsupported channel count");
            if (format.rate == 0 || format.rate > 1000000)
                return fail(error, path, "unsupported sample rate");
            const int bytesPerSample = format.bits / 8;
            if (format.blockAlign != format.channels * bytesPerSample)
                return fail(error, path, "block alignment does not match the channels");
            if (chunkSize % format.blockAlign != 0)
                return fail(error, path, "data is not a whole number of frames");
            const std::size_t frames = chunkSize / format.blockAlign;
            out->sampleRate = static_cast<int>(format.rate);
            out->planes.assign(format.channels, std::vector<float>(frames));
            const uint8_t* p = body;
            for (std::size_t i = 0; i < frames; ++i) {
                for (int c = 0; c < format.channels; ++c, p += bytesPerSample) {
                    if (float32) {
                        const uint32_t bits = le32(p);
                        std::memcpy(&out->planes[c][i], &bits, 4);
                    } else {
                        out->planes[c][i] = static_cast<int16_t>(le16(p)) / 32768.0f;
                    }
                }
            }
            if (encoding) *encoding = float32 ? WavEncoding::kFloat32 : WavEncoding::kPcm16;
            return true;
        }
        // Chunks are padded to an even size; a pad byte beyond the end is tolerated.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
}

bool write_wav_float(const std::string& path, const WavAudio& audio, std::string* error) {
    return write_wav(path, audio, error, true);
}

bool write_wav_pcm16(const std::string& path, const WavAudio& audio, std::string* error) {
    return write_wav(path, audio, error, false);
}

}  // namespace vekwav

/*
 * Converts between WAV files with interleaved little-endian samples and planar floats, either
 * streamed or as whole files. Both directions pass through one slice buffer of whole frames: the
 * reader refills it when it is used up, the writer sends it to the file when it is full. The
 * reader walks the chunks and checks the header completely before it exposes any property, then
 * hands out frames from the current file position. The writer puts down a header with zero sizes,
 * counts the bytes appended and patches the sizes in close(), so a file is complete only after a
 * successful close(). The whole-file functions are thin layers over these two classes.
 */
#include "common/wav/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/files/plain_file.h"

namespace vekwav {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The "fmt " chunk of a plain header, and of an extensible one (which adds the valid bits, the
// channel mask and the 16-byte sub-format whose first two bytes are the plain format tag).
constexpr uint32_t kPlainFmtSize = 16;
constexpr uint32_t kExtensibleFmtSize = 40;
// The header as written: 12 bytes of RIFF and WAVE, 8 + 16 of fmt chunk, 8 of data chunk header.
// The two offsets below point at the size fields in this layout and must change with it.
constexpr uint32_t kHeaderSize = 44;
constexpr long kRiffSizeOffset = 4;
constexpr long kDataSizeOffset = 40;
// Samples go between the file and the caller's planes through a slice of this many bytes, read
// ahead or collected: one system call and one copy per slice, however few frames a call asks
// for, and small enough that a slice is still in cache when its frames are converted. The
// streams themselves are unbuffered, so nothing is copied twice.
constexpr std::size_t kSliceBytes = 1 << 16;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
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

// setvbuf has to come before any other operation on the stream, so this is applied directly to
// what the open call returns. Null passes through for the caller to test.
FILE* unbuffered(FILE* f) {
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// Only a plain file is read, and opening never waits for a FIFO's writer. *notPlain tells that
// case from one that cannot be opened at all.
FILE* open_plain_for_reading(const std::string& path, bool* notPlain) {
    // Needs no initial value: openPlainFileForReading sets it on every path.
    vekfiles::PlainFileOutcome outcome;
    FILE* f = vekfiles::openPlainFileForReading(path.c_str(), &outcome);
    *notPlain = outcome == vekfiles::PlainFileOutcome::kNotPlain;
    return unbuffered(f);
}

// A slice of kSliceBytes rounded down to whole frames (at least one), or `limit` frames if fewer.
std::size_t slice_frames(std::size_t frameBytes, std::size_t limit) {
    // Eight float channels make 32-byte frames, so 65536 / 32 = 2048 frames. The minimum of one
    // matters for an empty data chunk, where limit is 0 and the buffer would otherwise have no
    // size. frameBytes must not be 0.
    return std::max<std::size_t>(1, std::min(kSliceBytes / frameBytes, limit));
}

// Samples as stored (little-endian) and back.
float float_from_le(const uint8_t* p) {
    const uint32_t word = le32(p);
    float v;
    std::memcpy(&v, &word, 4);
    return v;
}
float pcm16_from_le(const uint8_t* p) {
    // The cast to int16_t restores the sign: stored 0xFFFF is -1, read as -1 / 32768. The result
    // runs from -1.0 to 32767 / 32768.
    return static_cast<int16_t>(le16(p)) / 32768.0f;
}
void float_to_le(float v, uint8_t* p) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(p, bits);
}
void pcm16_to_le(float v, uint8_t* p) {
    const float scaled = std::nearbyint(v * 32768.0f);
    const float limited = std::min(32767.0f, std::max(-32768.0f, scaled));
    put16(p, static_cast<uint16_t>(static_cast<int16_t>(limited)));
}

// Frames [0, n) of an interleaved slice of `bytes`-byte samples into planes[c][at ..]. One
// channel at a time: the inner loop is a plain strided copy the compiler unrolls, where a loop
// over a run-time channel count inside every frame was not.
template <int bytes, typename Read>
void deinterleave(const uint8_t* slice, int channels, std::size_t n, float* const* planes,
                  std::size_t at, Read read) {
    // Bytes from one sample of a channel to its next. With two 16-bit channels it is 4, and
    // channel 1 starts at byte 2.
    const std::size_t stride = static_cast<std::size_t>(channels) * bytes;
    for (int c = 0; c < channels; ++c) {
        // __restrict promises that planes and slice do not overlap. It holds because the slice is
        // the reader's own buffer.
        float* __restrict dst = planes[c] + at;
        const uint8_t* __restrict src = slice + c * bytes;
        for (std::size_t i = 0; i < n; ++i) dst[i] = read(src + i * stride);
    }
}

// Frames [at, at + n) of planes[c] into an interleaved slice of `bytes`-byte samples.
template <int bytes, typename Write>
void interleave(const float* const* planes, int channels, std::size_t at, std::size_t n,
                uint8_t* slice, Write write) {
    // Here at counts frames in the planes only; the caller has already advanced slice to the first
    // free frame.
    const std::size_t stride = static_cast<std::size_t>(channels) * bytes;
    for (int c = 0; c < channels; ++c) {
        const float* __restrict src = planes[c] + at;
        uint8_t* __restrict dst = slice + c * bytes;
        for (std::size_t i = 0; i < n; ++i) write(src[i], dst + i * stride);
    }
}

// Always returns false, so a caller can report and leave in one statement. error may be null, as
// it is when the destructor of WavWriter closes the file.
bool fail(std::string* error, const std::string& path, const std::string& why) {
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

// size is the length the chunk declares, not the number of bytes behind p, which may be fewer for
// a long chunk. p must point at kExtensibleFmtSize bytes when the tag is extensible. Only the
// layout is checked here; whether the values are supported is decided when the data chunk is
// found.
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

// The writer gets bare pointers and one frame count, so planes of unequal length are refused
// first: a shorter one would be read past its end. If a step fails, the && chain stops and the
// writer's destructor closes the file.
bool write_whole(const std::string& path, const WavAudio& audio, WavEncoding encoding,
                 std::string* error) {
    const std::size_t frames = audio.frames();
    for (const auto& plane : audio.planes)
        if (plane.size() != frames) return fail(error, path, "channels of different lengths");
    std::vector<const float*> planes;
    for (const auto& plane : audio.planes) planes.push_back(plane.data());
    WavWriter writer;
    return writer.open(path, audio.channels(), audio.sampleRate, encoding, error) &&
           writer.write(planes.data(), frames, error) && writer.close(error);
}

}  // namespace

// The result of fclose is lost here, which is why WavWriter::close() releases the file and closes
// it itself.
void FileCloser::operator()(FILE* f) const {
    if (f) std::fclose(f);
}

// Keeps header plus data below 2^32, so the RIFF size, which is the data size + 36, fits as well.
// For 16-bit stereo: (4294967295 - 44) / 4 = 1073741812 frames. No channels gives 0 instead of a
// division by zero.
std::size_t max_wav_frames(int channels, WavEncoding encoding) {
    if (channels < 1) return 0;
    const uint64_t frameBytes =
        static_cast<uint64_t>(channels) * (encoding == WavEncoding::kFloat32 ? 4 : 2);
    return static_cast<std::size_t>((0xFFFFFFFFull - kHeaderSize) / frameBytes);
}

// --- WavReader ------------------------------------------------------------------------------

bool WavReader::open(const std::string& path, std::string* error) {
    *this = WavReader{};
    path_ = path;
    bool notPlain = false;
    file_.reset(open_plain_for_reading(path, &notPlain));
    FILE* f = file_.get();
    if (!f) return fail(error, path, notPlain ? "not a regular file" : "cannot open");
    // Every size taken from the file is checked against its length.
    if (std::fseek(f, 0, SEEK_END) != 0) return fail(error, path, "cannot open");
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return fail(error, path, "cannot open");
    const uint64_t size = static_cast<uint64_t>(end);
    uint8_t riff[12];
    if (size < 12 || std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail(error, path, "not a RIFF WAVE file");

    Format format;
    bool haveFormat = false;
    // 64-bit, so adding 32-bit chunk sizes cannot wrap. The first chunk follows the 12-byte RIFF
    // header.
    uint64_t pos = 12;
    while (true) {
        uint8_t chunk[8];
        // Seeks for every chunk, since the fmt branch may have read only part of its chunk. pos
        // grows by at least 8 each round, so a file without a data chunk ends the loop here.
        if (pos + 8 > size || std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 ||
            std::fread(chunk, 1, 8, f) != 8)
            return fail(error, path, "no data chunk");
        const uint64_t chunkSize = le32(chunk + 4);
        // The subtraction cannot wrap because pos + 8 <= size was just checked. In an 84-byte file
        // with the data chunk at 36, at most 40 bytes may be declared.
        if (chunkSize > size - pos - 8) return fail(error, path, "a chunk runs past the end");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t body[kExtensibleFmtSize] = {};
            // A longer fmt chunk is accepted: its first 40 bytes are read and the rest is skipped
            // when pos moves on. A shorter one leaves zeros in body, and parse_fmt gets the
            // declared size to refuse it if it is too short.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(chunkSize, sizeof(body)));
            if (std::fread(body, 1, n, f) != n ||
                !parse_fmt(body, static_cast<uint32_t>(chunkSize), &format))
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
            // The upper limit also makes the later cast of the rate to int fit.
            if (format.rate == 0 || format.rate > 1000000)
                return fail(error, path, "unsupported sample rate");
            // With at least one channel and 16 or 32 bits the product is never 0, so once this
            // check has passed the divisions by blockAlign below are valid.
            if (format.blockAlign != format.channels * format.bits / 8)
                return fail(error, path, "block alignment does not match the channels");
            if (chunkSize % format.blockAlign != 0)
                return fail(error, path, "data is not a whole number of frames");
            // The stream now stands directly behind the data chunk's header, at the first sample;
            // read() goes on from there without a seek, so nothing may move the position after
            // this. Chunks behind the data are not looked at.
            channels_ = format.channels;
            rate_ = static_cast<int>(format.rate);
            encoding_ = float32 ? WavEncoding::kFloat32 : WavEncoding::kPcm16;
            frames_ = left_ = static_cast<std::size_t>(chunkSize / format.blockAlign);
            // Bounded by the file's own frame count, so a short file gets a short buffer.
            sliceCapacity_ = slice_frames(format.blockAlign, frames_);
            slice_.reset(new (std::nothrow) unsigned char[sliceCapacity_ * format.blockAlign]);
            if (!slice_) return fail(error, path, "out of memory");
            return true;
        }
        // Chunks are padded to an even size; a pad byte beyond the end is tolerated.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
}

// Copies from the slice and refills it as often as the request needs, so the size of a call is
// independent of the slice. planes must have room for the requested number of frames in each
// channel.
std::size_t WavReader::read(float* const* planes, std::size_t frames, std::string* error) {
    const bool float32 = encoding_ == WavEncoding::kFloat32;
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * (float32 ? 4 : 2);
    std::size_t done = 0;
    while (done < frames) {
        // Also true on the first call after open(), when both are 0, which is what triggers the
        // first fill.
        if (slicePosition_ == sliceFrames_) {
            if (left_ == 0) break;
            const std::size_t n = std::min(sliceCapacity_, left_);
            // fread counts whole frames here. Fewer than n means an error or a file that became
            // shorter after open() measured it.
            if (std::fread(slice_.get(), frameBytes, n, file_.get()) != n) {
                fail(error, path_, "cannot read the samples");
                // Leaves the reader at its end, so later calls return 0 and never hand out a
                // half-filled slice. Frames this call had already copied into planes are not
                // counted.
                left_ = sliceFrames_ = slicePosition_ = 0;
                return 0;
            }
            left_ -= n;
            sliceFrames_ = n;
            slicePosition_ = 0;
        }
        const std::size_t n = std::min(sliceFrames_ - slicePosition_, frames - done);
        const uint8_t* p = slice_.get() + slicePosition_ * frameBytes;
        if (float32)
            deinterleave<4>(p, channels_, n, planes, done, float_from_le);
        else
            deinterleave<2>(p, channels_, n, planes, done, pcm16_from_le);
        done += n;
        slicePosition_ += n;
    }
    return done;
}

// --- WavWriter ------------------------------------------------------------------------------

WavWriter::~WavWriter() {
    // For a writer dropped without close(): the sizes are still filled in, but a failure goes
    // unreported, so callers who need to know must call close() themselves. After close() file_ is
    // null and nothing happens here.
    if (file_) close(nullptr);
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate, WavEncoding encoding,
                     std::string* error) {
    // A writer that is used again has to be closed first: this only closes the old stream, while
    // collected frames and header sizes are written by close().
    file_.reset();
    path_ = path;
    channels_ = channels;
    encoding_ = encoding;
    dataBytes_ = 0;
    failed_ = false;
    cause_ = 0;
    sliceFrames_ = 0;
    // Checked before the file is opened, because "wb" empties an existing file.
    if (channels < 1 || channels > kMaxWavChannels)
        return fail(error, path, "unsupported channel count");
    const int bytesPerSample = encoding == WavEncoding::kFloat32 ? 4 : 2;
    uint8_t header[kHeaderSize];
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 0);  // filled in by close()
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, kPlainFmtSize);
    put16(header + 20, encoding == WavEncoding::kFloat32 ? kFormatFloat : kFormatPcm);
    put16(header + 22, static_cast<uint16_t>(channels));
    put32(header + 24, static_cast<uint32_t>(sampleRate));
    // Bytes per second: 48000 x 2 channels x 2 bytes = 192000 for 16-bit stereo.
    put32(header + 28, static_cast<uint32_t>(sampleRate) * channels * bytesPerSample);
    put16(header + 32, static_cast<uint16_t>(channels * bytesPerSample));
    put16(header + 34, static_cast<uint16_t>(8 * bytesPerSample));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, 0);
    file_.reset(unbuffered(std::fopen(path.c_str(), "wb")));
    if (!file_)
        return fail(error, path,
                    std::string("cannot open for writing (") + std::strerror(errno) + ")");
    if (std::fwrite(header, 1, kHeaderSize, file_.get()) != kHeaderSize) {
        failWrite();
        return fail(error, path, writeFailure());
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * bytesPerSample;
    // The final length is unknown here, so the limit is one that never applies: a frame has at
    // least 2 bytes, which keeps the quotient below kSliceBytes. 16-bit stereo gets 16384 frames.
    sliceCapacity_ = slice_frames(frameBytes, kSliceBytes);
    slice_.reset(new (std::nothrow) unsigned char[sliceCapacity_ * frameBytes]);
    if (!slice_) {
        // Set without a cause, since no write failed. It makes write() refuse before it would use
        // the missing slice.
        failed_ = true;
        return fail(error, path, "out of memory");
    }
    return true;
}

bool WavWriter::flush() {
    const std::size_t frameBytes =
        static_cast<std::size_t>(channels_) * (encoding_ == WavEncoding::kFloat32 ? 4 : 2);
    if (sliceFrames_ > 0 &&
        std::fwrite(slice_.get(), frameBytes, sliceFrames_, file_.get()) != sliceFrames_)
        failWrite();
    // Emptied even after a failure, so the same frames are not written a second time by close().
    // The result below also covers failures from earlier calls.
    sliceFrames_ = 0;
    return !failed_;
}

// Must directly follow the failed call, before anything else changes errno. Only the first cause
// is kept, as later failures may just be its consequences.
void WavWriter::failWrite() {
    if (!failed_) cause_ = errno;
    failed_ = true;
}

std::string WavWriter::writeFailure() const {
    if (cause_ == 0) return "cannot write";
    return std::string("cannot write (") + std::strerror(cause_) + ")";
}

bool WavWriter::write(const float* const* planes, std::size_t frames, std::string* error) {
    if (!file_ || failed_) return fail(error, path_, writeFailure());
    const bool asFloat = encoding_ == WavEncoding::kFloat32;
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * (asFloat ? 4 : 2);
    // Compares with the room left instead of adding, so a huge frames cannot overflow. The
    // subtraction stays at or above 0 because each earlier write passed the same check, and
    // dataBytes_ is always a whole number of frames.
    if (frames > max_wav_frames(channels_, encoding_) - dataBytes_ / frameBytes) {
        failed_ = true;
        return fail(error, path_, "too long for WAV");
    }
    for (std::size_t start = 0; start < frames;) {
        // At least 1, because a slice is flushed as soon as it is full and so always has room
        // here. With 5461 frames per slice and 4500 collected, a call with 4500 more takes 961,
        // flushes, then takes 3539.
        const std::size_t n = std::min(sliceCapacity_ - sliceFrames_, frames - start);
        uint8_t* p = slice_.get() + sliceFrames_ * frameBytes;
        if (asFloat)
            interleave<4>(planes, channels_, start, n, p, float_to_le);
        else
            interleave<2>(planes, channels_, start, n, p, pcm16_to_le);
        sliceFrames_ += n;
        dataBytes_ += n * frameBytes;
        start += n;
        if (sliceFrames_ == sliceCapacity_ && !flush()) return fail(error, path_, writeFailure());
    }
    return true;
}

// Ends the writer's use of the file whether or not it succeeds; a second call finds no file and
// returns false.
bool WavWriter::close(std::string* error) {
    if (!file_) return fail(error, path_, "cannot write");
    uint8_t size[4];
    // The RIFF size leaves out its own first 8 bytes: 36 + 40 = 76 for 40 bytes of samples. The
    // cast loses nothing, given the length limit in write().
    put32(size, static_cast<uint32_t>(kHeaderSize - 8 + dataBytes_));
    // flush() has to come first, since it appends at the current position and the seeks move that
    // into the header. If an earlier write failed it returns false, and the header keeps its zero
    // sizes.
    bool ok = flush() && std::fseek(file_.get(), kRiffSizeOffset, SEEK_SET) == 0 &&
              std::fwrite(size, 1, 4, file_.get()) == 4;
    put32(size, static_cast<uint32_t>(dataBytes_));
    ok = ok && std::fseek(file_.get(), kDataSizeOffset, SEEK_SET) == 0 &&
         std::fwrite(size, 1, 4, file_.get()) == 4;
    if (!ok) failWrite();
    // A file system that stores late (NFS, a full disk with delayed allocation) says so here.
    if (std::fclose(file_.release()) != 0) failWrite();
    return !failed_ || fail(error, path_, writeFailure());
}

// --- Whole files ----------------------------------------------------------------------------

bool read_wav(const std::string& path, WavAudio* out, std::string* error, WavEncoding* encoding) {
    *out = WavAudio{};
    WavReader reader;
    if (!reader.open(path, error)) return false;
    // Filled separately and moved to out only after everything was read, so a failure on the way
    // leaves out empty.
    WavAudio audio;
    audio.sampleRate = reader.sample_rate();
    // open() has checked the data size against the file's length, so a header cannot ask for more
    // memory than the file's real size justifies.
    audio.planes.assign(reader.channels(), std::vector<float>(reader.frames()));
    std::vector<float*> planes;
    for (auto& plane : audio.planes) planes.push_back(plane.data());
    // An empty data chunk passes, as 0 frames are both asked for and returned.
    if (reader.read(planes.data(), reader.frames(), error) != reader.frames()) return false;
    if (encoding) *encoding = reader.encoding();
    *out = std::move(audio);
    return true;
}

bool write_wav_float(const std::string& path, const WavAudio& audio, std::string* error) {
    return write_whole(path, audio, WavEncoding::kFloat32, error);
}

// Loses precision: a sample within range comes back up to half a step (0.5 / 32768) off, and one
// beyond it comes back limited.
bool write_wav_pcm16(const std::string& path, const WavAudio& audio, std::string* error) {
    return write_whole(path, audio, WavEncoding::kPcm16, error);
}

}  // namespace vekwav

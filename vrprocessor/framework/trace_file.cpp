/*
 * Moves blocks of trace values between memory and stdio files, either as raw bytes or as
 * interleaved WAVE frames. The raw class delegates the byte format to a serialiser, while the WAVE
 * class gathers samples from its channel pointers and ignores the data argument. A WAVE file to be
 * written needs open, then write_wav_header, then its channels, then the blocks; the sizes in its
 * header become valid only at close. For a file being read, open parses the header and leaves the
 * stream at the first sample. One byte counter serves both directions, growing with writes and
 * shrinking with reads.
 */
#include "vrprocessor/framework/trace_file.h"

#include <cstring>

namespace vrprocessor {
namespace {

// The header this module writes: RIFF, WAVE, a 16-byte "fmt " chunk and the "data" chunk.
constexpr int kWavHeaderBytes = 44;
constexpr uint32_t kFmtBytes = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
// Positions of the two size fields inside the header that write_wav_header lays out; close returns
// to them, so a change of layout must change these too.
constexpr long kRiffSizeOffset = 4;
constexpr long kDataSizeOffset = 40;

// These four helpers shift bytes explicitly, so the files are little-endian whatever the byte
// order of the machine.
void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int write_bytes_block(const void* data, int value, unsigned char* buffer, int capacity) {
    // Returning the needed size without copying lets trace_write see a result above its capacity
    // and report an overflow.
    if (value > capacity || !buffer) return value;
    std::memcpy(buffer, data, static_cast<size_t>(value));
    return value;
}

int read_bytes_block(FILE* stream, void* data, int value) {
    const size_t got = std::fread(data, 1, static_cast<size_t>(value), stream);
    if (got == static_cast<size_t>(value)) return kTraceOk;
    // Only a stream that ends exactly on a block boundary counts as end of file. With 12-byte
    // blocks, 0 bytes read at the end is a normal finish, but 5 bytes is an error.
    return got == 0 && std::feof(stream) ? kTraceEndOfFile : kTraceError;
}

bool is_read_mode(const std::string& m) {
    return m == "rb" || m == "rt";
}
bool is_write_mode(const std::string& m) {
    return m == "wb" || m == "wt" || m == "ab" || m == "at";
}

}  // namespace

const TraceSerializer kTraceBytesSerializer = {&write_bytes_block, &read_bytes_block};

int trace_bytes_per_sample(int sampleType) {
    return sampleType == kTraceInt16 ? 2 : 4;
}

// --- FIO_FILE -------------------------------------------------------------------------------

FIO_FILE::~FIO_FILE() {
    // Virtual dispatch no longer reaches a derived class in a base destructor, so the call is
    // qualified and a derived class must do its own finishing earlier.
    FIO_FILE::close();
}

void FIO_FILE::close() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

int FIO_FILE::open(const std::string& readPrefix, const std::string& writePrefix,
                   const std::string& name, const char* mode, int value,
                   const TraceSerializer* serializer, std::string& error) {
    const std::string m = mode ? mode : "";
    // Checked before anything changes, so an unknown mode leaves a stream that is already open
    // untouched.
    if (!is_read_mode(m) && !is_write_mode(m)) {
        error = "Use modes rb, rt, wb, wt, ab, or at. Cannot open file " + name;
        return kTraceError;
    }
    // Must come before writing_ changes: the WAVE version of close reads that flag to decide
    // whether the old file still needs its sizes filled in.
    close();
    writing_ = is_write_mode(m) ? 1 : 0;
    fileName_ = (writing_ ? writePrefix : readPrefix) + name;
    stream_ = std::fopen(fileName_.c_str(), m.c_str());
    if (!stream_) {
        error = "Cannot open file " + fileName_;
        return kTraceError;
    }
    serializer_ = serializer;
    value_ = value;
    return kTraceOk;
}

int FIO_FILE::read_trace(void* data, std::string& error) {
    if (writing_ || !stream_ || !serializer_ || !serializer_->read || !data) {
        error = "Internal FIO_FILE::read_trace error: " + fileName_;
        return kTraceError;
    }
    // The serialiser must move exactly one block per call, since nothing here repositions the
    // stream between blocks.
    const int r = serializer_->read(stream_, data, value_);
    if (r == kTraceError) error = "Cannot read " + fileName_;
    if (r == kTraceEndOfFile) error = "End of file " + fileName_;
    return r == kTraceOk ? kTraceOk : r == kTraceEndOfFile ? kTraceEndOfFile : kTraceError;
}

int FIO_FILE::trace_write(const void* data, unsigned char* scratch, int capacity,
                          std::string& error) {
    if (!writing_ || !stream_ || !serializer_ || !serializer_->write || !data) {
        error = "Internal trace_write error" + fileName_;
        return kTraceError;
    }
    const int bytes = serializer_->write(data, value_, scratch, capacity);
    // Tested before fwrite, because a count above capacity means that scratch was not filled.
    if (bytes > capacity || bytes < 0) {
        error = "Trace buffer overflow" + fileName_;
        return kTraceError;
    }
    if (std::fwrite(scratch, 1, static_cast<size_t>(bytes), stream_) !=
        static_cast<size_t>(bytes)) {
        error = "Cannot write " + fileName_;
        return kTraceError;
    }
    return kTraceOk;
}

int FIO_FILE::write_words(const unsigned char* words, int count, std::string& error) {
    const size_t bytes = 2 * static_cast<size_t>(count);
    if (!stream_ || std::fwrite(words, 1, bytes, stream_) != bytes) {
        error = "Cannot write " + fileName_;
        return kTraceError;
    }
    return kTraceOk;
}

// --- FIO_WFILE ------------------------------------------------------------------------------

FIO_WFILE::FIO_WFILE(int sampleType, int valuesPerWrite)
    : sampleType_(sampleType), valuesPerWrite_(valuesPerWrite) {}

// Closes here, while this class is still alive, so that the header sizes are written; the base
// destructor then finds a null stream and does nothing.
FIO_WFILE::~FIO_WFILE() {
    close();
}

int FIO_WFILE::block_bytes() const {
    // Depends on the channels added so far: two float channels with 512 values per write give 4 x
    // 2 x 512 = 4096 bytes.
    return trace_bytes_per_sample(sampleType_) * channel_pointers() * valuesPerWrite_;
}

int FIO_WFILE::open(const std::string& readPrefix, const std::string& writePrefix,
                    const std::string& name, const char* mode, int value,
                    const TraceSerializer* serializer, std::string& error) {
    const int r = FIO_FILE::open(readPrefix, writePrefix, name, mode, value, serializer, error);
    // A file being written has no header yet; write_wav_header has to follow before the first
    // block.
    if (r != kTraceOk || writing_) return r;
    return read_header(error);
}

// Walks the chunks by offset and accepts only PCM with 16 or 32 bits and a 16-byte format chunk.
// On success the stream stands at the first data byte, where read_trace continues without seeking.
int FIO_WFILE::read_header(std::string& error) {
    auto fail = [&] {
        error = "Cannot read wav file " + fileName_;
        return kTraceError;
    };
    // Every chunk must lie inside the file: its length bounds every size taken from it.
    if (std::fseek(stream_, 0, SEEK_END) != 0) return fail();
    const long end = std::ftell(stream_);
    if (end < 0 || std::fseek(stream_, 0, SEEK_SET) != 0) return fail();
    const uint64_t fileBytes = static_cast<uint64_t>(end);

    unsigned char riff[12];
    if (std::fread(riff, 1, 12, stream_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail();
    uint64_t pos = 12;
    // Leaves the stream at the body of the chunk `id`; *size receives its size.
    auto find_chunk = [&](const char* id, uint32_t* size) {
        while (true) {
            unsigned char head[8];
            if (pos + 8 > fileBytes || std::fseek(stream_, static_cast<long>(pos), SEEK_SET) != 0 ||
                std::fread(head, 1, 8, stream_) != 8)
                return false;
            *size = get32(head + 4);
            // Cannot wrap below zero, because the check above has made sure that pos + 8 lies
            // within the file.
            if (*size > fileBytes - pos - 8) return false;
            if (std::memcmp(head, id, 4) == 0) return true;
            // Chunks are padded to even sizes; each step moves at least 8 bytes on.
            pos += 8 + static_cast<uint64_t>(*size) + (*size & 1u);
        }
    };
    uint32_t size = 0;
    if (!find_chunk("fmt ", &size) || size != kFmtBytes) return fail();
    unsigned char fmt[kFmtBytes];
    if (std::fread(fmt, 1, kFmtBytes, stream_) != kFmtBytes) return fail();
    const uint16_t tag = get16(fmt);
    const uint16_t channels = get16(fmt + 2);
    const uint16_t bits = get16(fmt + 14);
    if (tag != kFormatPcm || (bits != 16 && bits != 32) || channels == 0) return fail();
    // Steps past the format chunk, so the data chunk must come after it; other chunks in between
    // are skipped.
    pos += 8 + kFmtBytes;
    if (!find_chunk("data", &size)) return fail();
    channelCount_ = channels;
    rate_ = get32(fmt + 4);
    dataBytes_ = size;
    fileSampleType_ = bits == 16 ? 0 : 1;
    return kTraceOk;
}

int FIO_WFILE::read_trace(void*, std::string& error) {
    if (writing_ || !stream_) {
        error = "Internal FIO_FILE::read_trace error: " + fileName_;
        return kTraceError;
    }
    // Compared at the first read and not at open, because the channels are added after the header
    // has been read.
    if (channel_pointers() != channelCount_) {
        error = "Channel count does not match between wav file and trace variable: " + fileName_;
        return kTraceError;
    }
    // A 32-bit file holds int32 or float32 variables alike; its header cannot tell them apart.
    if (trace_bytes_per_sample(sampleType_) != (fileSampleType_ == 0 ? 2 : 4)) {
        error = "Sample types do not match between wav file and trace variable: " + fileName_;
        return kTraceError;
    }
    const uint32_t n = static_cast<uint32_t>(block_bytes());
    // A remainder shorter than a block is never read. With 2048-byte blocks and 3000 data bytes,
    // the first call succeeds and the second reports end of file with 952 bytes left.
    if (dataBytes_ < n) {
        error = "End of file " + fileName_;
        return kTraceEndOfFile;
    }
    if (sampleType_ == kTraceFloat32) {
        error = "Sample type FLOAT32 trace read not supported: " + fileName_;
        return kTraceError;
    }
    readBuffer_.resize(n);
    if (std::fread(readBuffer_.data(), 1, n, stream_) != n) {
        error = "Cannot read " + fileName_;
        return kTraceError;
    }
    dataBytes_ -= n;
    // Exactly values-per-write values per channel: nothing is stored past the variable.
    const unsigned char* p = readBuffer_.data();
    // Undoes the interleaving: for two int16 channels, bytes 0-1 go to channel 0, bytes 2-3 to
    // channel 1, and bytes 4-5 to the second value of channel 0.
    for (int f = 0; f < valuesPerWrite_; ++f) {
        for (void* channel : channels_) {
            if (sampleType_ == kTraceInt16) {
                static_cast<int16_t*>(channel)[f] = static_cast<int16_t>(get16(p));
                p += 2;
            } else {
                static_cast<int32_t*>(channel)[f] = static_cast<int32_t>(get32(p));
                p += 4;
            }
        }
    }
    return kTraceOk;
}

int FIO_WFILE::trace_write(const void*, unsigned char* scratch, int capacity, std::string& error) {
    if (!writing_ || !stream_) {
        error = "Internal trace_write error" + fileName_;
        return kTraceError;
    }
    const int n = block_bytes();
    // The sum is taken in 64 bits so that it cannot wrap; the limit leaves room for the header
    // within the 32-bit size fields.
    if (static_cast<uint64_t>(dataBytes_) + n > 0xFFFFFFFFull - kWavHeaderBytes) {
        error = "Cannot write " + fileName_;  // a RIFF file cannot grow past 4 GB
        return kTraceError;
    }
    dataBytes_ += static_cast<uint32_t>(n);
    if (!scratch || capacity < n) {
        error = "Trace buffer error";
        return kTraceError;
    }
    unsigned char* p = scratch;
    for (int f = 0; f < valuesPerWrite_; ++f) {
        for (const void* channel : channels_) {
            if (sampleType_ == kTraceInt16) {
                put16(p, static_cast<uint16_t>(static_cast<const int16_t*>(channel)[f]));
                p += 2;
            } else {
                uint32_t bits;
                // Copies the bit pattern, so int32 and float32 share this branch without a value
                // conversion. Value f starts at byte 4 * f, for example byte 12 for f = 3.
                std::memcpy(&bits, static_cast<const unsigned char*>(channel) + 4 * f, 4);
                put32(p, bits);
                p += 4;
            }
        }
    }
    // A sample takes 2 or 4 bytes, so n is even and halving it into words loses nothing.
    return write_words(scratch, n / 2, error);
}

void FIO_WFILE::close() {
    // Needs the stream still open, so it runs before the base close. A second call finds a null
    // stream and skips it.
    if (stream_ && writing_ && std::fseek(stream_, 0, SEEK_END) == 0) {
        const long end = std::ftell(stream_);
        unsigned char size[4];
        if (end >= 8) {
            // The RIFF size leaves out its own 8-byte chunk head. With one 4096-byte block after
            // the header, end is 4140, the RIFF size 4132 and the data size 4096.
            put32(size, static_cast<uint32_t>(end - 8));
            if (std::fseek(stream_, kRiffSizeOffset, SEEK_SET) == 0)
                std::fwrite(size, 1, 4, stream_);
            put32(size, dataBytes_);
            if (std::fseek(stream_, kDataSizeOffset, SEEK_SET) == 0)
                std::fwrite(size, 1, 4, stream_);
        }
    }
    FIO_FILE::close();
}

int write_wav_header(FIO_WFILE* file, int sampleType, int valuesPerWrite, int channels, int rate,
                     std::string& error) {
    // The channel field of the header has 16 bits, hence the upper bound of 0xFFFF.
    if (!file || !file->stream_ || !file->writing_ || channels < 1 || channels > 0xFFFF) {
        error = "Cannot write " + (file ? file->fileName_ : std::string());
        return kTraceError;
    }
    const int bytes = trace_bytes_per_sample(sampleType);
    unsigned char h[kWavHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 0);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, kFmtBytes);
    put16(h + 20, sampleType == kTraceFloat32 ? kFormatFloat : kFormatPcm);
    put16(h + 22, static_cast<uint16_t>(channels));
    put32(h + 24, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame below: two float channels at rate 512 give 4096 and
    // 8.
    put32(h + 28, static_cast<uint32_t>(channels) * bytes * static_cast<uint32_t>(rate));
    put16(h + 32, static_cast<uint16_t>(bytes * channels));
    put16(h + 34, static_cast<uint16_t>(bytes * 8));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, 0);
    if (std::fwrite(h, 1, kWavHeaderBytes, file->stream_) != kWavHeaderBytes) {
        error = "Cannot write " + file->fileName_;
        return kTraceError;
    }
    // The object takes over the layout just written, since block_bytes and trace_write work from
    // these fields. The channel pointers are not touched and must be added to match the count in
    // the header.
    file->sampleType_ = sampleType;
    file->valuesPerWrite_ = valuesPerWrite;
    file->channelCount_ = static_cast<uint16_t>(channels);
    file->rate_ = static_cast<uint32_t>(rate);
    file->dataBytes_ = 0;
    return kTraceOk;
}

}  // namespace vrprocessor

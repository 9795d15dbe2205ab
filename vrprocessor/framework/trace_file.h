#pragma once
// Files of the debug traces: a renderer's internal values written once per block, and read back
// into the same variables. Two forms:
//   - raw (FIO_FILE): the bytes a serialiser makes of each block, back to back, no header;
//   - RIFF WAVE (FIO_WFILE): every traced instance (context) is one channel, each block adds
//     values-per-block frames, and the sample-rate field holds the variable's buffer length
//     (94 blocks to one second of file time).
// Every operation answers kTraceOk, kTraceError or kTraceEndOfFile and puts its message in the
// caller's error string; nothing stops processing. Files are C stdio streams, used by one thread.
//
// Bytes from a file are never trusted: a header whose chunks run past the end of the file is
// refused, and a block is only read while the data chunk still holds all of it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vrprocessor {

constexpr int kTraceOk = 0;
constexpr int kTraceError = 1;
constexpr int kTraceEndOfFile = 2;

// Sample types of trace variables (type 0 only exists in the files).
constexpr int kTraceInt16 = 0;
constexpr int kTraceInt32 = 1;
constexpr int kTraceFloat32 = 2;

// 2 for kTraceInt16, 4 for the others.
int trace_bytes_per_sample(int sampleType);

// Turns one block of a raw trace into bytes and back. `value` is what the file was opened with.
struct TraceSerializer {
    // Puts one block of `data` into `buffer` and returns its byte count. When the block needs
    // more than `capacity` bytes it returns the count it needs and writes nothing.
    int (*write)(const void* data, int value, unsigned char* buffer, int capacity);
    // Reads one block from `stream` into `data`: kTraceOk, kTraceError or kTraceEndOfFile.
    int (*read)(FILE* stream, void* data, int value);
};

// The serialiser of raw variables: `value` bytes per block copied as they lie in memory
// (little-endian on every machine this builds for).
extern const TraceSerializer kTraceBytesSerializer;

// Raw trace file.
class FIO_FILE {
public:
    FIO_FILE() = default;
    FIO_FILE(const FIO_FILE&) = delete;
    FIO_FILE& operator=(const FIO_FILE&) = delete;
    virtual ~FIO_FILE();

    // Modes "rb" and "rt" open readPrefix + name for reading; "wb", "wt", "ab" and "at" open
    // writePrefix + name for writing. Keeps the serialiser (may be null) and its value.
    virtual int open(const std::string& readPrefix, const std::string& writePrefix,
                     const std::string& name, const char* mode, int value,
                     const TraceSerializer* serializer, std::string& error);
    // One block into `data` (a file opened for reading).
    virtual int read_trace(void* data, std::string& error);
    // One block from `data` through `scratch` (capacity bytes) into the file (opened for writing).
    virtual int trace_write(const void* data, unsigned char* scratch, int capacity,
                            std::string& error);
    // Writes `count` 16-bit words that `words` holds in little-endian byte order.
    int write_words(const unsigned char* words, int count, std::string& error);
    // Finishes and closes the stream; nothing when closed.
    virtual void close();

    // Bytes of one write: the serialiser's value (the bytes per block of kTraceBytesSerializer).
    virtual int block_bytes() const { return value_; }
    const std::string& file_name() const { return fileName_; }
    bool is_open() const { return stream_ != nullptr; }
    bool writing() const { return writing_ == 1; }
    // Where a raw variable's values lie (set by the trace record that declared it).
    void set_data(void* data) { data_ = data; }
    void* data() const { return data_; }

protected:
    std::string fileName_;
    FILE* stream_ = nullptr;
    int writing_ = 0;  // 1 when opened for writing
    const TraceSerializer* serializer_ = nullptr;
    int value_ = 0;
    void* data_ = nullptr;
};

// RIFF WAVE trace file: one channel per registered channel pointer.
class FIO_WFILE final : public FIO_FILE {
public:
    // sampleType: the variable's (kTraceInt16, kTraceInt32 or kTraceFloat32); valuesPerWrite:
    // frames each write or read moves.
    FIO_WFILE(int sampleType, int valuesPerWrite);
    ~FIO_WFILE() override;

    // As FIO_FILE::open; a file opened for reading then has its header read.
    int open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name,
             const char* mode, int value, const TraceSerializer* serializer,
             std::string& error) override;
    // One block into the channel pointers: values-per-write frames, channel 0 first in each.
    int read_trace(void* unused, std::string& error) override;
    // One block from the channel pointers; `scratch` must hold channels x values-per-write
    // samples.
    int trace_write(const void* unused, unsigned char* scratch, int capacity,
                    std::string& error) override;
    // Fills in the RIFF and data sizes of a file written, then closes it.
    void close() override;

    // The next channel reads from (writing) or stores to (reading) `data`, which holds
    // values-per-write values of the variable's sample type.
    void add_channel(void* data) { channels_.push_back(data); }
    int channel_pointers() const { return static_cast<int>(channels_.size()); }
    // From the header of a file opened for reading, or what write_wav_header wrote.
    int channels() const { return channelCount_; }
    uint32_t rate() const { return rate_; }
    int sample_type() const { return sampleType_; }
    int values_per_write() const { return valuesPerWrite_; }
    // Bytes of one write: bytes per sample x channels x values per write.
    int block_bytes() const override;

private:
    friend int write_wav_header(FIO_WFILE* file, int sampleType, int valuesPerWrite, int channels,
                                int rate, std::string& error);
    int read_header(std::string& error);

    std::vector<void*> channels_;
    std::vector<unsigned char> readBuffer_;  // one block of a file read
    int fileSampleType_ = 0;                 // 0 for 16-bit, 1 for 32-bit samples in a file read
    int sampleType_;
    int valuesPerWrite_;
    uint16_t channelCount_ = 0;
    uint32_t rate_ = 0;
    uint32_t dataBytes_ = 0;  // written so far, or still to read
};

// Writes the 44-byte header of a file opened for writing: format tag 3 for kTraceFloat32, else
// 1; RIFF and data sizes 0 until the file is closed.
int write_wav_header(FIO_WFILE* file, int sampleType, int valuesPerWrite, int channels, int rate,
                     std::string& error);

}  // namespace vrprocessor

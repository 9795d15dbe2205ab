#pragma once
// Debug traces of the renderers: groups of internal values (a trace record per group) written to
// files once per block, or read back from them. A renderer registers its records in its
// RegisterTraces hook; the records' callbacks declare the variables when a driver calls
// Declare. Nothing in the libraries creates a TraceManager: only diagnostic tools do.
//
// File names: the write (or read) prefix, then the record name, then ".ch" and the context number
// (from 1) for a raw variable of a record with two or more contexts, then the variable's suffix,
// e.g. PREFIX + ".agc" + ".fast.gain.wav". A WAVE variable keeps all contexts of its record in one
// file, one channel each; a raw variable has one file per context.
//
// A record's enabled kinds start empty, which disables every variable: no file is opened unless
// the driver sets them (a variable's kind character must occur in them, or they are exactly "*").
//
// One thread; allocation happens while declaring, not per block.
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/trace_file.h"

namespace vrprocessor {

class TraceRecord;

// Declares the record's variables for its current context (record.context()).
using TraceCallback = void (*)(TraceRecord& record);

// Buffer length per value slot of the per-block WAVE traces: 94 blocks make one second of file
// time, about one second of audio at 512 frames and 48 kHz.
constexpr int kTraceBlocksPerSecond = 94;

// Direction flag of a variable: 1 writes, anything else reads.
constexpr int kTraceWrite = 1;
constexpr int kTraceRead = 0;

class TraceRecord {
public:
    // One variable of AddTraces.
    struct Descriptor {
        char kind;           // enabled by this character
        const char* suffix;  // end of the file name, e.g. ".fast.gain.wav"
        int direction;       // kTraceWrite, or read
    };

    TraceRecord(const char* name, int kind, TraceCallback callback, std::vector<void*> contexts,
                int option);
    ~TraceRecord();
    TraceRecord(const TraceRecord&) = delete;
    TraceRecord& operator=(const TraceRecord&) = delete;

    // Declare one variable of the current context: `valuesPerBlock` values at `data`, a WAVE
    // file when bufferLength is not 0 (its sample-rate field), else a raw one. 0 on success, else
    // the failing step's result (the message is in error()).
    int AddIntTrace(char kind, const char* suffix, int32_t* data, int valuesPerBlock,
                    int bufferLength, int direction);
    int AddFloatTrace(char kind, const char* suffix, float* data, int valuesPerBlock,
                      int bufferLength, int direction);
    int AddTraces(const Descriptor* descriptors, int count, int sampleType, void* data,
                  int valuesPerBlock, int bufferLength);

    // Runs the callback once per context, opening the files of every enabled variable. Returns 0
    // or the first failure (declaring goes on past it).
    int Declare();
    // One block of every variable declared for writing (reading), through `scratch`.
    int WriteBlock(unsigned char* scratch, int capacity);
    int ReadBlock();
    // Closes every file; WAVE files written get their sizes filled in.
    void Close();

    // Bytes of the largest single write of the variables declared so far.
    int scratch_bytes() const;
    // Files open now.
    int open_files() const;

    void* context() const;
    int context_index() const { return contextIndex_; }
    int context_count() const { return static_cast<int>(contexts_.size()); }
    const std::string& name() const { return name_; }
    int kind() const { return kind_; }
    int option() const { return option_; }
    const std::string& error() const { return error_; }

    void set_enabled_kinds(const std::string& kinds) { enabledKinds_ = kinds; }
    void set_read_prefix(const std::string& prefix) { readPrefix_ = prefix; }
    void set_write_prefix(const std::string& prefix) { writePrefix_ = prefix; }
    // When set, declarations are printed to standard output ("%4c\t%s\t%s\n": kind, mode,
    // suffix) and open nothing.
    void set_list_mode(int listMode) { listMode_ = listMode; }

private:
    bool enabled(char kind) const;
    std::string file_name(const char* suffix, bool raw) const;

    std::string name_;
    int kind_;
    TraceCallback callback_;
    std::vector<void*> contexts_;
    // Per variable, its files: one WAVE file, or one raw file per context.
    std::vector<std::vector<std::unique_ptr<FIO_FILE>>> files_;
    std::string enabledKinds_;
    std::string readPrefix_;
    std::string writePrefix_;
    std::string error_;
    int variableIndex_ = 0;
    int contextIndex_ = 0;
    int option_;
    int listMode_ = 0;
    int status_ = kTraceOk;  // first failure of the current Declare
};

class TraceManager {
public:
    // Creates a record with these values (contexts copied) and appends it.
    void AddTrace(const char* name, int kind, TraceCallback callback,
                  const std::vector<void*>& contexts, int option);

    int size() const { return static_cast<int>(records_.size()); }
    TraceRecord& record(int index) { return *records_[index]; }

    // Set on every record added so far.
    void SetEnabledKinds(const std::string& kinds);
    void SetReadPrefix(const std::string& prefix);
    void SetWritePrefix(const std::string& prefix);

    // Declares every record's variables (opening their files) and sizes the scratch buffer.
    // 0, or the first failure with its message in *error.
    int Declare(std::string* error);
    // Writes (reads) one block of every record. 0, or the first failure with its message; a read
    // that reaches the end of a file answers kTraceEndOfFile.
    int WriteBlock(std::string* error);
    int ReadBlock(std::string* error);
    void Close();

private:
    std::vector<std::unique_ptr<TraceRecord>> records_;
    std::vector<unsigned char> scratch_;
};

}  // namespace vrprocessor

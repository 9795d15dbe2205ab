/*
 * Turns declarations made by callbacks into open trace files and then moves one block through them
 * per call. Declare runs a record's callback once per context, and the callback's Add calls open
 * the files. Files are grouped by variable: a WAVE variable has one file shared by the contexts, a
 * raw one has a file for each context. The manager drives its records in the order they were added
 * and lends them one scratch buffer, sized at the end of Declare. Kinds and prefixes therefore
 * have to be set after AddTrace and before Declare.
 */
#include "vrprocessor/framework/trace_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vrprocessor {

// --- TraceRecord ----------------------------------------------------------------------------

TraceRecord::TraceRecord(const char* name, int kind, TraceCallback callback,
                         std::vector<void*> contexts, int option)
    : name_(name ? name : ""),
      kind_(kind),
      callback_(callback),
      contexts_(std::move(contexts)),
      option_(option) {}

TraceRecord::~TraceRecord() {
    Close();
}

// Gives the callback the instance it is declaring for; null once the index is past the list, as
// with a record that has no contexts.
void* TraceRecord::context() const {
    return contextIndex_ < context_count() ? contexts_[contextIndex_] : nullptr;
}

bool TraceRecord::enabled(char kind) const {
    if (enabledKinds_.empty()) return false;
    // The star counts as a wildcard only when it is the whole string; otherwise a kind is enabled
    // when its letter occurs in it.
    return enabledKinds_ == "*" || enabledKinds_.find(kind) != std::string::npos;
}

std::string TraceRecord::file_name(const char* suffix, bool raw) const {
    std::string name = name_;
    // Keeps the raw files of several contexts apart: name "a", suffix ".raw" and the second
    // context give "a.ch2.raw". A WAVE file holds the contexts as channels and needs no number.
    if (raw && context_count() >= 2) name += ".ch" + std::to_string(contextIndex_ + 1);
    return name + (suffix ? suffix : "");
}

int TraceRecord::AddIntTrace(char kind, const char* suffix, int32_t* data, int valuesPerBlock,
                             int bufferLength, int direction) {
    const Descriptor d{kind, suffix, direction};
    return AddTraces(&d, 1, kTraceInt32, data, valuesPerBlock, bufferLength);
}

int TraceRecord::AddFloatTrace(char kind, const char* suffix, float* data, int valuesPerBlock,
                               int bufferLength, int direction) {
    const Descriptor d{kind, suffix, direction};
    return AddTraces(&d, 1, kTraceFloat32, data, valuesPerBlock, bufferLength);
}

// A buffer length of 0 selects the raw form. Several descriptors share the same data pointer, and
// the first one that fails ends the loop.
int TraceRecord::AddTraces(const Descriptor* descriptors, int count, int sampleType, void* data,
                           int valuesPerBlock, int bufferLength) {
    for (int i = 0; i < count; ++i) {
        const Descriptor& d = descriptors[i];
        const char* mode = d.direction == kTraceWrite ? "wb" : "rb";
        if (listMode_) {
            std::printf("%4c\t%s\t%s\n", d.kind, mode, d.suffix ? d.suffix : "");
            continue;
        }
        if (!enabled(d.kind)) continue;
        const bool raw = bufferLength == 0;
        const std::string name = file_name(d.suffix, raw);
        // Slots are created during context 0 only, so the callback must declare the same variables
        // in the same order for the later contexts.
        if (contextIndex_ == 0 && files_.size() < static_cast<size_t>(variableIndex_ + 1))
            files_.resize(variableIndex_ + 1);
        auto& files = files_[variableIndex_];
        int result = kTraceOk;
        if (!raw) {
            if (contextIndex_ == 0) {
                auto file = std::make_unique<FIO_WFILE>(sampleType, valuesPerBlock);
                FIO_WFILE* wave = file.get();
                files.push_back(std::move(file));
                result = wave->open(readPrefix_, writePrefix_, name, mode, 0, nullptr, error_);
                // The header needs the final channel count before the later contexts have added
                // theirs, so it takes the number of contexts.
                if (result == kTraceOk && wave->writing())
                    result = write_wav_header(wave, sampleType, valuesPerBlock, context_count(),
                                              bufferLength, error_);
            }
            // The file of context 0 takes every context as its next channel.
            if (!files.empty()) static_cast<FIO_WFILE*>(files[0].get())->add_channel(data);
        } else {
            auto file = std::make_unique<FIO_FILE>();
            file->set_data(data);
            const int bytes = trace_bytes_per_sample(sampleType) * valuesPerBlock;
            result = file->open(readPrefix_, writePrefix_, name, mode, bytes,
                                &kTraceBytesSerializer, error_);
            files.push_back(std::move(file));
        }
        // Advanced even after a failure, so that the next variable gets a slot of its own and the
        // contexts stay aligned.
        ++variableIndex_;
        if (result != kTraceOk) {
            // Keeps the first failure, whatever the later declarations return.
            if (status_ == kTraceOk) status_ = result;
            return result;
        }
    }
    return kTraceOk;
}

int TraceRecord::Declare() {
    status_ = kTraceOk;
    if (!callback_) return kTraceOk;
    for (contextIndex_ = 0; contextIndex_ < context_count(); ++contextIndex_) {
        // Restarting at 0 brings each variable back to the same slot of files_ in every context.
        variableIndex_ = 0;
        callback_(*this);
    }
    contextIndex_ = 0;
    return status_;
}

int TraceRecord::WriteBlock(unsigned char* scratch, int capacity) {
    for (auto& files : files_)
        for (auto& f : files) {
            // Skips files being read and those that failed to open, which stay in the list with a
            // null stream.
            if (!f->is_open() || !f->writing()) continue;
            // For a WAVE file data() is not used; its samples come from the channel pointers.
            const int r = f->trace_write(f->data(), scratch, capacity, error_);
            if (r != kTraceOk) return r;
        }
    return kTraceOk;
}

int TraceRecord::ReadBlock() {
    for (auto& files : files_)
        for (auto& f : files) {
            if (!f->is_open() || f->writing()) continue;
            const int r = f->read_trace(f->data(), error_);
            // End of file also stops the loop, so files further on are not read for this block.
            if (r != kTraceOk) return r;
        }
    return kTraceOk;
}

void TraceRecord::Close() {
    for (auto& files : files_)
        for (auto& f : files) f->close();
}

// Meaningful only after the contexts have been declared, because a WAVE block grows with each
// added channel.
int TraceRecord::scratch_bytes() const {
    int largest = 0;
    for (const auto& files : files_)
        for (const auto& f : files) largest = std::max(largest, f->block_bytes());
    return largest;
}

int TraceRecord::open_files() const {
    int n = 0;
    for (const auto& files : files_)
        for (const auto& f : files) n += f->is_open() ? 1 : 0;
    return n;
}

// --- TraceManager ---------------------------------------------------------------------------

void TraceManager::AddTrace(const char* name, int kind, TraceCallback callback,
                            const std::vector<void*>& contexts, int option) {
    // The record gets its own copy of the pointer list, but the instances pointed to must outlive
    // its use of them.
    records_.push_back(std::make_unique<TraceRecord>(name, kind, callback, contexts, option));
}

void TraceManager::SetEnabledKinds(const std::string& kinds) {
    for (auto& r : records_) r->set_enabled_kinds(kinds);
}

void TraceManager::SetReadPrefix(const std::string& prefix) {
    for (auto& r : records_) r->set_read_prefix(prefix);
}

void TraceManager::SetWritePrefix(const std::string& prefix) {
    for (auto& r : records_) r->set_write_prefix(prefix);
}

// Goes on after a record fails, so the others still get their files; the code and message returned
// belong to the first failure.
int TraceManager::Declare(std::string* error) {
    int first = kTraceOk;
    size_t scratch = 0;
    for (auto& r : records_) {
        const int result = r->Declare();
        if (result != kTraceOk && first == kTraceOk) {
            first = result;
            if (error) *error = r->error();
        }
        scratch = std::max(scratch, static_cast<size_t>(r->scratch_bytes()));
    }
    // Sized for the largest block of any record, since blocks pass through the buffer one at a
    // time: blocks of 12 and 4096 bytes need 4096.
    scratch_.assign(scratch, 0);
    return first;
}

int TraceManager::WriteBlock(std::string* error) {
    for (auto& r : records_) {
        const int result = r->WriteBlock(scratch_.data(), static_cast<int>(scratch_.size()));
        if (result != kTraceOk) {
            if (error) *error = r->error();
            // Stops at the first failing record, so those after it do not get this block.
            return result;
        }
    }
    return kTraceOk;
}

int TraceManager::ReadBlock(std::string* error) {
    for (auto& r : records_) {
        const int result = r->ReadBlock();
        if (result != kTraceOk) {
            if (error) *error = r->error();
            return result;
        }
    }
    return kTraceOk;
}

// Finishes the headers of WAVE files that were written; closing again does nothing.
void TraceManager::Close() {
    for (auto& r : records_) r->Close();
}

}  // namespace vrprocessor

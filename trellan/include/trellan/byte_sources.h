// Two ready-made byte sources for tools and tests: a file opened with stdio and a memory
// range. Header-only; the player brings its own adapter over its file streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "trellan/include/trellan/trellan_file_reader.h"

namespace TRELLAN {

// Reads a file through stdio. open() answers false when the file cannot be opened.
class FileByteSource final : public StreamInterface {
public:
    FileByteSource() = default;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override { close(); }

    bool open(const char* path) {
        close();
        file_ = std::fopen(path, "rb");
        if (file_ == nullptr) return false;
        if (fseeko(file_, 0, SEEK_END) != 0) return false;
        size_ = ftello(file_);
        return size_ >= 0 && fseeko(file_, 0, SEEK_SET) == 0;
    }
    void close() {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        size_ = -1;
    }

    int64_t Read(void* buffer, int64_t length) override {
        if (file_ == nullptr || length < 0) return -1;
        size_t got = std::fread(buffer, 1, static_cast<size_t>(length), file_);
        if (got == 0 && std::ferror(file_)) return -1;
        return static_cast<int64_t>(got);
    }
    bool Seek(int64_t position) override {
        return file_ != nullptr && position >= 0 && fseeko(file_, position, SEEK_SET) == 0;
    }
    int64_t Tell() override { return file_ != nullptr ? ftello(file_) : -1; }
    int64_t Size() override { return size_; }

private:
    std::FILE* file_ = nullptr;
    int64_t size_ = -1;
};

// Reads from a caller-owned memory range that outlives the source.
class MemoryByteSource final : public StreamInterface {
public:
    MemoryByteSource(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    int64_t Read(void* buffer, int64_t length) override {
        if (length < 0) return -1;
        uint64_t n = static_cast<uint64_t>(length);
        if (n > size_ - pos_) n = size_ - pos_;
        if (n != 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<int64_t>(n);
    }
    bool Seek(int64_t position) override {
        if (position < 0 || static_cast<uint64_t>(position) > size_) return false;
        pos_ = static_cast<uint64_t>(position);
        return true;
    }
    int64_t Tell() override { return static_cast<int64_t>(pos_); }
    int64_t Size() override { return static_cast<int64_t>(size_); }

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

}  // namespace TRELLAN

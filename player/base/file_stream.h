#pragma once
// Byte streams over files named by URIs: "asset://" (read-only, under the asset root) and
// "file://" (under the storage root). The scheme comparison is exact and case-sensitive; every
// other scheme ("http://", "FILE://", none) opens nothing, as does a URI that is not valid UTF-8
// or longer than 1023 bytes.
//
// A stream belongs to one thread at a time (the reader thread for media). Streams made by
// openUri live in storage from currentAllocator() and are ended with release().

#include <cstdint>
#include <cstdio>

namespace ZEL {

class MemoryAllocator;

class FileStream {
public:
    virtual ~FileStream() = default;

    // Opens root + path with a FileMode; false when nothing opens.
    virtual bool open(const char* path, int mode) = 0;
    // Closes the file if one is open.
    virtual void close();
    // Bytes read; 0 when no file.
    virtual uint64_t read(void* buffer, uint64_t length);
    // Writing through a stream is not offered: 0.
    virtual uint64_t write(const void* buffer, uint64_t length);
    // Relative seek; false when no file.
    virtual bool skip(int64_t offset);
    // -1 when no file, else the position.
    virtual int64_t tell();
    virtual bool isOpen();
    // 0 when no file, else the file length; the position stays where it was.
    virtual uint64_t size();
    virtual bool isWritable() = 0;

    uint64_t readBytes(void* buffer, uint64_t length) { return read(buffer, length); }
    // Absolute seek (for byte-source adapters); false when no file or on failure.
    bool seekTo(int64_t position);

    // Splits the URI and opens it with the stream kind of its scheme. Null (nothing stays
    // allocated) for another scheme, a missing file, a refused mode or no storage.
    static FileStream* openUri(const char* uri, int mode);
    // Null does nothing; otherwise close, destroy, storage back.
    static void release(FileStream* stream);

protected:
    std::FILE* file_ = nullptr;

private:
    // Where openUri took the stream's storage, so release() returns it there even if the
    // runtime's allocators changed in between.
    MemoryAllocator* owner_ = nullptr;
};

class AssetFileStream : public FileStream {
public:
    bool open(const char* path, int mode) override;
    bool isWritable() override { return false; }
};

class StorageFileStream : public FileStream {
public:
    // Append off.
    bool open(const char* path, int mode) override;
    bool isWritable() override { return true; }
};

}  // namespace ZEL

#include "player/base/file_stream.h"

#include "player/base/file_system.h"
#include "player/base/fixed_string.h"
#include "player/base/memory_allocator.h"
#include "player/base/root_file.h"
#include "player/base/text.h"

namespace ZEL {
namespace {

enum class Scheme { NONE, ASSET, FILE };

// Splits a URI into its scheme and the path after it. NONE for any other scheme, for a URI
// that does not fit into 1024 bytes and for an "asset://" name that is not UTF-8. A "file://"
// path is the file system's own bytes, which need not be UTF-8 text on POSIX: a file whose name
// is not can still be opened by it.
Scheme splitUri(const char* uri, FixedString1024* path) {
    if (!uri) return Scheme::NONE;
    FixedString1024 text(uri);
    if (!text.hasText()) return Scheme::NONE;
    int64_t at = text.findText("://", 0);
    if (at < 0) return Scheme::NONE;
    uint64_t afterScheme = static_cast<uint64_t>(at) + 3;
    FixedString1024 scheme = text.substring(0, afterScheme);
    *path = text.substring(afterScheme, kFromEnd);
    // Exact, case-sensitive comparison: "FILE://" opens nothing.
    if (scheme == kSchemeAsset) return isValidUtf8(uri) ? Scheme::ASSET : Scheme::NONE;
    if (scheme == kSchemeFile) return Scheme::FILE;
    return Scheme::NONE;
}

}  // namespace

void FileStream::close() {
    RootFileOps::close(file_);
    file_ = nullptr;
}

uint64_t FileStream::read(void* buffer, uint64_t length) {
    if (!file_ || !buffer || length == 0) return 0;
    return std::fread(buffer, 1, static_cast<size_t>(length), file_);
}

uint64_t FileStream::write(const void*, uint64_t) {
    return 0;
}

bool FileStream::skip(int64_t offset) {
    return RootFileOps::skip(file_, offset);
}

int64_t FileStream::tell() {
    if (!file_) return -1;
    return static_cast<int64_t>(ftello(file_));
}

bool FileStream::isOpen() {
    return file_ != nullptr;
}

uint64_t FileStream::size() {
    return RootFileOps::size(file_);
}

bool FileStream::seekTo(int64_t position) {
    return file_ && position >= 0 && fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool AssetFileStream::open(const char* path, int mode) {
    close();
    file_ = AssetFile::open(path, mode);
    return file_ != nullptr;
}

bool StorageFileStream::open(const char* path, int mode) {
    close();
    file_ = StorageFile::open(path, mode, 0);
    return file_ != nullptr;
}

FileStream* FileStream::openUri(const char* uri, int mode) {
    FixedString1024 path;
    Scheme scheme = splitUri(uri, &path);
    if (scheme == Scheme::NONE) return nullptr;
    MemoryAllocator* allocator = currentAllocator();
    FileStream* stream = nullptr;
    if (scheme == Scheme::ASSET) {
        stream = createObject<AssetFileStream>(allocator);
    } else {
        stream = createObject<StorageFileStream>(allocator);
    }
    if (!stream) return nullptr;
    stream->owner_ = allocator;
    if (!stream->open(path.data(), mode)) {
        destroyObject(allocator, stream);
        return nullptr;
    }
    return stream;
}

void FileStream::release(FileStream* stream) {
    if (!stream) return;
    stream->close();
    MemoryAllocator* allocator = stream->owner_ ? stream->owner_ : currentAllocator();
    destroyObject(allocator, stream);
}

}  // namespace ZEL

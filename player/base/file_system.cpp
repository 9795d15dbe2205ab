#include "player/base/file_system.h"

#include <cstdlib>

#include "player/base/file_stream.h"
#include "player/base/root_file.h"

namespace ZEL {
namespace {

// The rooted path of an "asset://" or "file://" URI; no text at all otherwise. As for the
// streams, a "file://" path is the file system's bytes and need not be UTF-8.
FixedString1024 rootedPathOf(const char* uri) {
    FixedString1024 none;
    if (!uri) return none;
    FixedString1024 text(uri);
    if (!text.hasText()) return none;
    int64_t at = text.findText("://", 0);
    if (at < 0) return none;
    uint64_t afterScheme = static_cast<uint64_t>(at) + 3;
    FixedString1024 scheme = text.substring(0, afterScheme);
    FixedString1024 path = text.substring(afterScheme, kFromEnd);
    if (scheme == kSchemeAsset) return isValidUtf8(uri) ? AssetFile::path(path.data()) : none;
    if (scheme == kSchemeFile) return StorageFile::path(path.data());
    return none;
}

}  // namespace

void FileData::release() {
    std::free(data);
    data = nullptr;
    size = 0;
}

bool FileSystem::exists(const char* uri) {
    FixedString1024 name = rootedPathOf(uri);
    struct ::stat info;
    return name.hasText() && !name.isEmpty() && RootFileOps::stat(name.data(), &info);
}

bool FileSystem::isRegularFile(const char* uri) {
    FixedString1024 name = rootedPathOf(uri);
    struct ::stat info;
    return name.hasText() && !name.isEmpty() && RootFileOps::stat(name.data(), &info) &&
           S_ISREG(info.st_mode);
}

FileData FileSystem::readAll(const char* uri) {
    FileData result;
    FileStream* stream = FileStream::openUri(uri, FILE_MODE_READ);
    if (!stream) return result;
    uint64_t size = stream->size();
    // size + 1 must be a valid request.
    if (size < SIZE_MAX) {
        char* data = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
        // A file that shrank under us is not handed out half-read.
        if (data && stream->read(data, size) == size) {
            data[size] = '\0';
            result.data = data;
            result.size = size;
        } else {
            std::free(data);
        }
    }
    FileStream::release(stream);
    return result;
}

FixedString1024 FileSystem::resolvePath(const char* uri) {
    FixedString1024 name = rootedPathOf(uri);
    if (!name.hasText()) return FixedString1024(kInvalidPathText);
    return name;
}

}  // namespace ZEL

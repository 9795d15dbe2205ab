#pragma once
// URI-level file operations ("asset://" and "file://" names). No state; any thread once the roots
// are set.

#include <cstdint>

#include "player/base/fixed_string.h"

namespace ZEL {

// A whole file followed by a zero byte (data owned, from the C heap); size excludes the zero.
struct FileData {
    char* data = nullptr;
    uint64_t size = 0;
    // Frees the buffer: data null, size 0.
    void release();
};

struct FileSystem {
    // The rooted file's information can be read; false for other schemes and on any error.
    static bool exists(const char* uri);
    // The rooted name is a plain file (not a folder, FIFO, device or socket); false for other
    // schemes and on any error. Looks at the name only: nothing is opened.
    static bool isRegularFile(const char* uri);
    // The whole file; null data and size 0 when it cannot be opened or read completely.
    static FileData readAll(const char* uri);
    // The rooted path, or "Error: Invalid path" for another scheme or a path that does not
    // resolve.
    static FixedString1024 resolvePath(const char* uri);
};

// The scheme texts of the library; only the first two open anything.
constexpr const char* kSchemeFile = "file://";
constexpr const char* kSchemeAsset = "asset://";
constexpr const char* kSchemeHttp = "http://";
constexpr const char* kSchemeHttps = "https://";
constexpr const char* kInvalidPathText = "Error: Invalid path";

}  // namespace ZEL

#pragma once
// stdio-level file operations under the two roots. "path" is the text after the scheme; the full
// name is root + path.
//
// A path resolves to no name at all (every operation then fails: null FILE, false, 0) when root +
// path does not fit into 1024 bytes, or when a root is set and the path climbs above it with ".."
// segments. With an empty root (the viewer passes none) a path names itself unchanged.
//
// Files belong to one thread at a time.

#include <sys/stat.h>
#include <cstdint>
#include <cstdio>

#include "player/base/fixed_string.h"

namespace ZEL {

// Open modes of the library's files.
enum FileMode : int {
    FILE_MODE_READ = 1,        // "rb"
    FILE_MODE_WRITE = 2,       // "wb" (storage; "ab" with append)
    FILE_MODE_READ_WRITE = 3,  // "wb+" (storage; "ab+" with append)
};

// Shared by both roots.
struct RootFileOps {
    static void close(std::FILE* file);
    // 0 for no file; otherwise the file length, the position kept where it was.
    static uint64_t size(std::FILE* file);
    // Relative seek; false for no file.
    static bool skip(std::FILE* file, int64_t offset);
    // The C library's file information of a full name; false on any error.
    static bool stat(const char* name, struct ::stat* out);
};

// Read-only files under the asset root.
struct AssetFile : RootFileOps {
    // root + path; no text at all when it does not resolve (see above).
    static FixedString1024 path(const char* path);
    // Only mode 1 opens anything.
    static std::FILE* open(const char* path, int mode);
    static bool exists(const char* path);
};

// Files under the storage root.
struct StorageFile : RootFileOps {
    static FixedString1024 path(const char* path);
    // append 0 off, 1 on; any other value (or mode) opens nothing.
    static std::FILE* open(const char* path, int mode, int append);
    static bool exists(const char* path);
    static bool remove(const char* path);
    static bool rename(const char* from, const char* to);
    // Bytes written; 0 for no file.
    static uint64_t write(std::FILE* file, const void* data, uint64_t length);
};

}  // namespace ZEL

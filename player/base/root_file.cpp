/*
 * Joins a root and a caller's path into one full name and runs stdio or system calls on the
 * result. The operations that take a path first go through rooted(), which answers with empty text
 * for a path that does not resolve; the steps after it take empty text as failure. Opening also
 * needs a mode text, where null means refusal. Operations on an open FILE do not look at the roots
 * again.
 */
#include "player/base/root_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/files/plain_file.h"
#include "player/base/file_roots.h"

namespace ZEL {
namespace {

// True when the path, taken relative to a root, climbs above it ("..", "a/../..", "..\x").
bool climbsAboveRoot(const char* path) {
    // Folders entered so far, counted from the text alone. For "a/../.." it goes 1, 0, -1, and the
    // -1 means the path left the root.
    int64_t depth = 0;
    const char* segment = path;
    for (const char* p = path;; ++p) {
        // The closing zero ends a segment like a separator does, so a final ".." is counted too.
        if (*p == '/' || *p == '\\' || *p == '\0') {
            uint64_t n = static_cast<uint64_t>(p - segment);
            if (n == 2 && segment[0] == '.' && segment[1] == '.') {
                // Tested at each step, not at the end: "../a" would finish at 0 although it leaves
                // the root on the way.
                if (--depth < 0) return true;
            } else if (n > 0 && !(n == 1 && segment[0] == '.')) {
                // Empty segments and "." enter no folder. Counting them would let "a//../.." pass
                // as staying inside.
                ++depth;
            }
            if (*p == '\0') return false;
            segment = p + 1;
        }
    }
}

// root + path, or no text at all when it does not fit or escapes a set root.
FixedString1024 rooted(const FixedString1024& root, const char* path) {
    FixedString1024 out;
    if (!path) return out;
    // The viewer passes no roots and full paths; a set root confines every name to its tree.
    if (!root.isEmpty() && climbsAboveRoot(path)) return out;
    // No separator is added between the two: root "/data" and path "x" give "/datax".
    out = root;
    // A name that does not fit is dropped whole, since a shortened one could name a different
    // file.
    if (!out.append(path)) out.clear();
    return out;
}

// Null for an unknown mode or append value, which openRooted() turns into a refusal. Reading is
// "rb" with or without append.
const char* modeText(int mode, int append) {
    if (append == 0) {
        switch (mode) {
            case FILE_MODE_READ:
                return "rb";
            case FILE_MODE_WRITE:
                return "wb";
            case FILE_MODE_READ_WRITE:
                return "wb+";
            default:
                return nullptr;
        }
    }
    if (append == 1) {
        switch (mode) {
            case FILE_MODE_READ:
                return "rb";
            case FILE_MODE_WRITE:
                return "ab";
            case FILE_MODE_READ_WRITE:
                return "ab+";
            default:
                return nullptr;
        }
    }
    return nullptr;
}

std::FILE* openRooted(const FixedString1024& name, const char* mode) {
    if (!mode || !name.hasText()) return nullptr;
    // Compares the text, as equal literals need not share an address.
    if (std::strcmp(mode, "rb") == 0) {
        // Reading opens only plain files, and never waits for a FIFO's writer.
        return vekfiles::openPlainFileForReading(name.data());
    }
    // "wb" and "wb+" create or empty the file right here, before the check below runs.
    std::FILE* file = std::fopen(name.data(), mode);
    if (!file) return nullptr;
    // A folder opens for reading here but is no file: every read would fail later instead.
    struct ::stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Only the success of stat counts, so a folder exists too, although openRooted() refuses to open
// it.
bool existsRooted(const FixedString1024& name) {
    struct ::stat info;
    return name.hasText() && RootFileOps::stat(name.data(), &info);
}

}  // namespace

void RootFileOps::close(std::FILE* file) {
    if (file) std::fclose(file);
}

uint64_t RootFileOps::size(std::FILE* file) {
    if (!file) return 0;
    off_t saved = ftello(file);
    if (saved < 0) return 0;
    // Seeking first writes out buffered output, so bytes still waiting in the stream are part of
    // the length.
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(file);
    fseeko(file, saved, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool RootFileOps::skip(std::FILE* file, int64_t offset) {
    // A negative offset moves back. Moving past the end succeeds as well; only a later read
    // notices it.
    return file && fseeko(file, static_cast<off_t>(offset), SEEK_CUR) == 0;
}

bool RootFileOps::stat(const char* name, struct ::stat* out) {
    // The leading :: picks the C function; without it the name would mean this member.
    return name && out && ::stat(name, out) == 0;
}

FixedString1024 AssetFile::path(const char* path) {
    return rooted(FileRoots::assetRoot(), path);
}

std::FILE* AssetFile::open(const char* path, int mode) {
    // The asset root is read-only.
    if (mode != FILE_MODE_READ) return nullptr;
    // The parameter hides the member function of the same name, hence the qualified call.
    return openRooted(AssetFile::path(path), modeText(mode, 0));
}

bool AssetFile::exists(const char* path) {
    return existsRooted(AssetFile::path(path));
}

FixedString1024 StorageFile::path(const char* path) {
    return rooted(FileRoots::storageRoot(), path);
}

std::FILE* StorageFile::open(const char* path, int mode, int append) {
    return openRooted(StorageFile::path(path), modeText(mode, append));
}

bool StorageFile::exists(const char* path) {
    return existsRooted(StorageFile::path(path));
}

bool StorageFile::remove(const char* path) {
    FixedString1024 name = StorageFile::path(path);
    return name.hasText() && std::remove(name.data()) == 0;
}

bool StorageFile::rename(const char* from, const char* to) {
    FixedString1024 a = StorageFile::path(from);
    FixedString1024 b = StorageFile::path(to);
    // An existing file at the new name is replaced.
    return a.hasText() && b.hasText() && std::rename(a.data(), b.data()) == 0;
}

uint64_t StorageFile::write(std::FILE* file, const void* data, uint64_t length) {
    if (!file || !data || length == 0) return 0;
    // With an element size of 1 the result is a byte count, also after a short write.
    return std::fwrite(data, 1, static_cast<size_t>(length), file);
}

}  // namespace ZEL

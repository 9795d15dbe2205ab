#include "player/launch/application_id.h"

#include <unistd.h>

#include <cstring>

namespace ZEL {
namespace {

constexpr char kSeparator = '/';
constexpr const char* kFolderJoint = ".";
// Characters at the end of the path within which the kept folders begin.
constexpr uint64_t kKeptTailCharacters = 256;
// Where the first folder begins: just after the root, as after a drive prefix elsewhere.
constexpr uint64_t kFirstFolderOffset = 1;
constexpr const char* kProgramEnding = ".exe";
constexpr uint64_t kProgramEndingBytes = 4;

bool endsWithProgramEnding(const char* name, uint64_t bytes) {
    return bytes >= kProgramEndingBytes && strncasecmp(name + bytes - kProgramEndingBytes,
                                                       kProgramEnding, kProgramEndingBytes) == 0;
}

// Byte offset where the folders to keep begin: after the root, or, for a path longer than the
// kept tail, after the first separator at or after the tail's first character (past the last
// separator when there is none: no folder is kept).
uint64_t firstKeptFolder(const char* path, uint64_t bytes, uint64_t lastSeparator) {
    const uint64_t characters = characterCount(path);
    if (characters <= kKeptTailCharacters) return kFirstFolderOffset;
    const uint64_t tailStart = byteOffsetOfCharacter(path, characters - kKeptTailCharacters);
    const void* separator = std::memchr(path + tailStart, kSeparator, bytes - tailStart);
    if (!separator) return lastSeparator + 1;
    return static_cast<uint64_t>(static_cast<const char*>(separator) - path) + 1;
}

}  // namespace

FixedString2048 readExecutablePath(const char* link) {
    FixedString2048 path;
    if (!link) return path;
    char buffer[kExecutablePathBufferBytes];
    const ssize_t n = readlink(link, buffer, sizeof buffer);
    // A target that fills the whole buffer may have been cut: no room was left for the zero.
    if (n <= 0 || static_cast<uint64_t>(n) >= sizeof buffer) return path;
    buffer[n] = '\0';
    path.assign(buffer);
    return path;
}

FixedString1024 applicationIdFromPath(const char* path) {
    FixedString1024 result = FixedString1024::emptyText();
    const uint64_t bytes = textLength(path);
    if (bytes == 0) return result;
    const char* lastSeparatorAt = std::strrchr(path, kSeparator);
    const uint64_t lastSeparator =
        lastSeparatorAt ? static_cast<uint64_t>(lastSeparatorAt - path) : 0;

    // Built at twice the size so that the cut happens once, at the end, on whole characters.
    FixedString2048 id = FixedString2048::emptyText();
    uint64_t at = firstKeptFolder(path, bytes, lastSeparator);
    while (at < lastSeparator) {
        const char* end =
            static_cast<const char*>(std::memchr(path + at, kSeparator, lastSeparator - at + 1));
        id.appendCut(path + at, static_cast<uint64_t>(end - (path + at)));
        id.appendCut(kFolderJoint);
        at = static_cast<uint64_t>(end - path) + 1;
    }
    const char* name = lastSeparatorAt ? lastSeparatorAt + 1 : path;
    uint64_t nameBytes = bytes - static_cast<uint64_t>(name - path);
    if (endsWithProgramEnding(name, nameBytes)) nameBytes -= kProgramEndingBytes;
    id.appendCut(name, nameBytes);

    result.appendCut(id.data());
    return result;
}

FixedString1024 ownApplicationId() {
    const FixedString2048 path = readExecutablePath();
    return applicationIdFromPath(path.data());
}

}  // namespace ZEL

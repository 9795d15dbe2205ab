// The user values of the registry: the "name=value" store file in the user's configuration folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "player/launch/key_value_text.h"
#include "player/launch/registry.h"

namespace ZEL {
namespace {

constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
constexpr const char* kHomeVariable = "HOME";
constexpr const char* kDefaultConfigFolder = "/.config";
constexpr const char* kStoreFolder = "/Morvane/Vek";
constexpr const char* kStoreFileName = "/PlayerSDK.ini";
// mkstemp's pattern, in the store's own folder so that the rename stays on one file system.
constexpr const char* kTemporaryFileName = "/.PlayerSDK.ini.XXXXXX";
// The configuration folders hold per-user settings: readable by the user alone.
constexpr mode_t kFolderMode = 0700;
constexpr size_t kReadChunkBytes = 4096;
// Decimal digits of the largest 64-bit value.
constexpr uint64_t kMaxQwordDigits = 20;

// Read-modify-write of the store by two threads of this process would lose one of the changes.
std::mutex& storeLock() {
    static std::mutex lock;
    return lock;
}

bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

// The empty text; false when even that cannot be had.
bool makeEmpty(String& text) {
    text.clear();
    return text.append("");
}

// The store's folder; false when neither variable names an absolute folder.
bool storeFolder(String& out) {
    out.clear();
    const char* configHome = std::getenv(kConfigHomeVariable);
    if (isAbsolute(configHome)) return out.append(configHome) && out.append(kStoreFolder);
    const char* home = std::getenv(kHomeVariable);
    return isAbsolute(home) && out.append(home) && out.append(kDefaultConfigFolder) &&
           out.append(kStoreFolder);
}

bool storePath(String& out) {
    return storeFolder(out) && out.append(kStoreFileName);
}

// The whole store into text (the empty text when there is none). False when it cannot be read
// or is larger than the limit.
bool readStore(const String& path, String& text) {
    if (!makeEmpty(text)) return false;
    std::FILE* file = std::fopen(path.data(), "rb");
    if (!file) return errno == ENOENT || errno == ENOTDIR;
    char chunk[kReadChunkBytes];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0) {
            ok = !std::ferror(file);
            break;
        }
        if (text.size() - 1 + n > Registry::kMaxStoreBytes || !text.appendText(chunk, n)) {
            ok = false;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// Creates every folder of path that does not exist yet.
bool makeFolders(String& path) {
    char* p = path.data();
    for (char* slash = std::strchr(p + 1, '/');; slash = std::strchr(slash + 1, '/')) {
        if (slash) *slash = '\0';
        const bool made = mkdir(p, kFolderMode) == 0 || errno == EEXIST;
        if (slash) *slash = '/';
        if (!made) return false;
        if (!slash) return true;
    }
}

bool writeAll(int descriptor, const char* data, uint64_t bytes) {
    while (bytes > 0) {
        const ssize_t n = write(descriptor, data, static_cast<size_t>(bytes));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        bytes -= static_cast<uint64_t>(n);
    }
    return true;
}

// Replaces the store with text: a new file beside it, then a rename over it.
bool writeStore(const String& text) {
    String folder;
    if (!storeFolder(folder) || !makeFolders(folder)) return false;
    String path(folder);
    String temporary(folder);
    if (!path.append(kStoreFileName) || !temporary.append(kTemporaryFileName)) return false;
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    bool ok = writeAll(descriptor, text.data(), text.size() - 1) && fsync(descriptor) == 0;
    ok = close(descriptor) == 0 && ok;
    ok = ok && std::rename(temporary.data(), path.data()) == 0;
    if (!ok) unlink(temporary.data());
    return ok;
}

// The store's text of one value, or false.
bool findValue(const char* valueName, String& store, const char** value, uint64_t* bytes) {
    String path;
    if (!storePath(path) || !readStore(path, store)) return false;
    return KeyValueText::find(store.data(), store.size() - 1, valueName, value, bytes);
}

// Sets (or, for a null value, deletes) one value. Deleting a missing value fails.
bool changeValue(const char* valueName, const char* value) {
    if (!KeyValueText::isValidName(valueName)) return false;
    if (value && !KeyValueText::isValidValue(value)) return false;
    std::lock_guard<std::mutex> guard(storeLock());
    String path;
    String store;
    if (!storePath(path) || !readStore(path, store)) return false;
    const char* old;
    uint64_t oldBytes;
    if (!value && !KeyValueText::find(store.data(), store.size() - 1, valueName, &old, &oldBytes)) {
        return false;
    }
    String changed;
    return KeyValueText::rewrite(store.data(), store.size() - 1, valueName, value, changed) &&
           writeStore(changed);
}

}  // namespace

bool Registry::readString(const char* valueName, FixedString2048& out) {
    String store;
    const char* value;
    uint64_t bytes;
    if (!findValue(valueName, store, &value, &bytes)) return false;
    if (std::memchr(value, '\0', bytes)) return false;
    FixedString2048 text = FixedString2048::emptyText();
    return text.appendCut(value, bytes) && out.append(text);
}

bool Registry::readQword(const char* valueName, uint64_t* out) {
    String store;
    const char* value;
    uint64_t bytes;
    if (!out || !findValue(valueName, store, &value, &bytes)) return false;
    if (bytes == 0 || bytes > kMaxQwordDigits) return false;
    uint64_t number = 0;
    for (uint64_t i = 0; i < bytes; ++i) {
        const unsigned digit = static_cast<unsigned char>(value[i]) - '0';
        if (digit > 9 || number > (~uint64_t{0} - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *out = number;
    return true;
}

bool Registry::hasValue(const char* valueName) {
    FixedString2048 text;
    return readString(valueName, text);
}

bool Registry::deleteValue(const char* valueName) {
    return changeValue(valueName, nullptr);
}

bool Registry::writeString(const char* valueName, const FixedString2048& value) {
    return value.hasText() && changeValue(valueName, value.data());
}

bool Registry::writeQword(const char* valueName, uint64_t value) {
    char text[kMaxQwordDigits + 1];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return changeValue(valueName, text);
}

}  // namespace ZEL

// The machine values of the registry: hardware names from the kernel's text files under the
// system root.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/files/plain_file.h"
#include "player/base/dynamic_string.h"
#include "player/launch/registry.h"

namespace ZEL {
namespace {

constexpr const char* kDefaultSystemRoot = "/";
constexpr const char* kVendorFile = "sys/class/dmi/id/sys_vendor";
constexpr const char* kProductFile = "sys/class/dmi/id/product_name";
constexpr const char* kProcessorFile = "proc/cpuinfo";
constexpr const char* kProcessorKey = "model name";
constexpr char kProcessorKeyEnd = ':';
// As much of a line as a value can hold; the rest of a longer line is passed over.
constexpr uint64_t kLineBytes = 2047;
// The processor list of a big machine runs to hundreds of kilobytes, but its first entry comes
// within the first few hundred bytes; reading stops here whatever the file holds.
constexpr uint64_t kMaxScanBytes = 1 << 20;
constexpr size_t kReadChunkBytes = 4096;

struct SystemRootState {
    std::mutex lock;
    FixedString1024 root{kDefaultSystemRoot};
};

SystemRootState& systemRootState() {
    static SystemRootState state;
    return state;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One line at a time, each cut to kLineBytes on a whole character; zero bytes are dropped.
class LineScanner {
public:
    explicit LineScanner(std::FILE* file) : file_(file) {}

    // Calls take(line, bytes) for each line (without its end) until take returns true, the file
    // ends or kMaxScanBytes were read. Returns whether take accepted a line.
    template <typename Take>
    bool scan(Take take) {
        char chunk[kReadChunkBytes];
        uint64_t total = 0;
        while (total < kMaxScanBytes) {
            const size_t wanted = static_cast<size_t>(
                kMaxScanBytes - total < sizeof chunk ? kMaxScanBytes - total : sizeof chunk);
            const size_t n = std::fread(chunk, 1, wanted, file_);
            if (n == 0) break;
            total += n;
            for (size_t i = 0; i < n; ++i) {
                if (chunk[i] != '\n') {
                    keep(chunk[i]);
                    continue;
                }
                if (take(line_, finishLine())) return true;
            }
        }
        return bytes_ > 0 && take(line_, finishLine());
    }

private:
    void keep(char c) {
        if (c == '\0') return;
        if (bytes_ < kLineBytes) {
            line_[bytes_++] = c;
        } else if (!cut_) {
            cut_ = true;
            splitCharacter_ = isContinuationByte(c);
        }
    }

    // The line's length, without the part of a character that was cut off; resets for the next.
    uint64_t finishLine() {
        uint64_t bytes = bytes_;
        if (cut_ && splitCharacter_) {
            while (bytes > 0 && isContinuationByte(line_[bytes - 1])) --bytes;
            if (bytes > 0) --bytes;  // the lead byte of the split character
        }
        bytes_ = 0;
        cut_ = false;
        splitCharacter_ = false;
        return bytes;
    }

    std::FILE* file_;
    char line_[kLineBytes];
    uint64_t bytes_ = 0;
    bool cut_ = false;
    bool splitCharacter_ = false;
};

// [begin, begin + bytes) without blanks at either end.
void trim(const char*& begin, uint64_t& bytes) {
    while (bytes > 0 && isBlank(*begin)) {
        ++begin;
        --bytes;
    }
    while (bytes > 0 && isBlank(begin[bytes - 1])) --bytes;
}

// The value of a "model name<blanks>: value" line.
bool processorName(const char* line, uint64_t bytes, const char** value, uint64_t* valueBytes) {
    const uint64_t keyBytes = std::strlen(kProcessorKey);
    if (bytes < keyBytes || std::memcmp(line, kProcessorKey, keyBytes) != 0) return false;
    uint64_t at = keyBytes;
    while (at < bytes && isBlank(line[at])) ++at;
    if (at == bytes || line[at] != kProcessorKeyEnd) return false;
    *value = line + at + 1;
    *valueBytes = bytes - at - 1;
    return true;
}

const char* fileOf(MachineValue value) {
    switch (value) {
        case MachineValue::SystemManufacturer:
            return kVendorFile;
        case MachineValue::SystemProductName:
            return kProductFile;
        case MachineValue::ProcessorNameString:
            return kProcessorFile;
    }
    return nullptr;
}

}  // namespace

bool Registry::setSystemRoot(const char* root) {
    SystemRootState& state = systemRootState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.root.assign(root && *root ? root : kDefaultSystemRoot);
}

FixedString1024 Registry::systemRoot() {
    SystemRootState& state = systemRootState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.root;
}

bool Registry::readMachineString(MachineValue value, FixedString2048& out) {
    const char* relative = fileOf(value);
    if (!relative) return false;
    String path(nullptr, systemRoot().data());
    if (!path.append("/") || !path.append(relative)) return false;
    // A FIFO in place of one of the kernel's files would otherwise hold the open, and with it the
    // player's creation, until a writer came.
    std::FILE* file = vekfiles::openPlainFileForReading(path.data());
    if (!file) return false;
    // Copied out of the scanner's line before it moves on.
    FixedString2048 found = FixedString2048::emptyText();
    LineScanner(file).scan([&](const char* line, uint64_t lineBytes) {
        const char* text = line;
        uint64_t bytes = lineBytes;
        if (value == MachineValue::ProcessorNameString &&
            !processorName(line, lineBytes, &text, &bytes)) {
            return false;
        }
        trim(text, bytes);
        found.appendCut(text, bytes);
        return true;
    });
    std::fclose(file);
    out.appendCut(found.data());
    return true;
}

}  // namespace ZEL

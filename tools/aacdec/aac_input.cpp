#include "tools/aacdec/aac_input.h"

#include <cstdio>
#include <cstring>

#include "tools/common/regular_file.h"

namespace {

// The 13-bit frame length field of an ADTS header, and the header itself.
constexpr size_t kAdtsHeaderBytes = 7;
// Bytes skipped in search of the next sync word before the input counts as no ADTS at all.
constexpr size_t kMaxResyncBytes = 1 << 20;
constexpr size_t kReadChunk = 65536;

bool looksLikeMp4(const uint8_t* d, size_t n) {
    return n >= 8 && d[4] == 'f' && d[5] == 't' && d[6] == 'y' && d[7] == 'p';
}

// ADTS frames read from a file as they come. Stops at the first damaged header or cut frame.
class AdtsInput : public AacInput {
public:
    // `head`: bytes already read from the file's start.
    AdtsInput(FILE* file, const uint8_t* head, size_t n) : file_(file), buffer_(head, head + n) {}
    ~AdtsInput() override { std::fclose(file_); }
    Kind kind() const override { return kAdts; }
    const std::vector<uint8_t>& config() const override { return none_; }
    void limitUnitSize(uint32_t) override {}  // the length field already bounds a frame
    uint64_t unitOffset() const override { return unitOffset_; }

    bool next(std::vector<uint8_t>* unit, std::string* error) override {
        size_t skipped = 0;
        for (;;) {
            if (!fill(kAdtsHeaderBytes)) return false;
            const uint8_t* h = data();
            if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) {
                consume(1);  // resynchronise on the next sync word
                if (++skipped > kMaxResyncBytes) {
                    *error = "no ADTS frame in " + std::to_string(kMaxResyncBytes) + " bytes";
                    return false;
                }
                continue;
            }
            const size_t length = (static_cast<size_t>(h[3] & 3) << 11) |
                                  (static_cast<size_t>(h[4]) << 3) | (h[5] >> 5);
            if (length < kAdtsHeaderBytes || !fill(length)) return false;
            unit->assign(data(), data() + length);
            unitOffset_ = consumed_;
            consume(length);
            return true;
        }
    }

private:
    const uint8_t* data() const { return buffer_.data() + start_; }
    size_t available() const { return buffer_.size() - start_; }
    void consume(size_t n) {
        start_ += n;
        consumed_ += n;
    }
    // At least n bytes buffered; false at the end of the file.
    bool fill(size_t n) {
        if (available() >= n) return true;
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start_));
        start_ = 0;
        uint8_t chunk[kReadChunk];
        while (buffer_.size() < n) {
            const size_t got = std::fread(chunk, 1, sizeof(chunk), file_);
            if (got == 0) return false;
            buffer_.insert(buffer_.end(), chunk, chunk + got);
        }
        return true;
    }

    FILE* file_;
    uint64_t unitOffset_ = 0;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    uint64_t consumed_ = 0;  // bytes of the file passed over or handed out
    std::vector<uint8_t> none_;
};

}  // namespace

std::unique_ptr<AacInput> openAacInput(const char* path, std::string& error) {
    // Only a regular file is read: a FIFO without a writer would hold the open for ever.
    FILE* file = vektools::open_regular_file(path, &error);
    if (!file) return nullptr;
    uint8_t head[8];
    const size_t n = std::fread(head, 1, sizeof(head), file);
    if (looksLikeMp4(head, n)) {
        std::fclose(file);
#ifdef VEK_AACDEC_MP4
        return openMp4Input(path, error);
#else
        error = "MP4 input is not available in this build";
        return nullptr;
#endif
    }
    return std::make_unique<AdtsInput>(file, head, n);
}

#pragma once
// Helpers shared by the AAC tests: files, ADTS framing, a bit writer for hand-made blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace aactest {

std::vector<uint8_t> readFile(const std::string& path);
std::vector<int16_t> readPcm(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& data);
// Splits an ADTS byte stream into frames (headers included).
std::vector<std::vector<uint8_t>> splitAdts(const std::vector<uint8_t>& data);
std::vector<uint8_t> joinFrames(const std::vector<std::vector<uint8_t>>& frames);
// Folder of the generated corpus (AAC_CORPUS_DIR).
std::string corpusDir();

// Writes bits most significant first.
class BitWriter {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (pos_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (pos_ % 8));
            ++pos_;
        }
    }
    void align() {
        while (pos_ % 8) put(0, 1);
    }
    size_t bits() const { return pos_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// Element writers for hand-made raw data blocks.
// A single channel (or LFE, id 3) element with a long window and no coded bands.
void putSilentSce(BitWriter& w, int id = 0, int tag = 0);
// A channel pair with a common long window and no coded bands.
void putSilentCpe(BitWriter& w, int tag = 0);
void putEnd(BitWriter& w);
// A 7-byte ADTS header (no CRC) for a frame of `payloadBytes` bytes behind it.
std::vector<uint8_t> adtsHeader(int profile, int sfIndex, int channelConfig, int payloadBytes,
                                int rawBlocks = 1);
// AudioSpecificConfig of AAC LC with the given index and channel configuration.
std::vector<uint8_t> lcConfig(int sfIndex, int channelConfig);

}  // namespace aactest

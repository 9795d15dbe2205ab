/*
 * Loads and stores whole files, cuts ADTS streams into frames and joins them again, and builds
 * small AAC bitstreams by hand. The element writers append to the caller's BitWriter, so a raw
 * block is made by calling them in stream order with putEnd last. Its byte count then goes to
 * adtsHeader, whose bytes belong in front of the block. A file that cannot be opened throws.
 */
#include "player/aac/tests/aac_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace aactest {

std::vector<uint8_t> readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

std::vector<int16_t> readPcm(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Low byte first, whatever the byte order of the machine; the bytes FF FF become -1.
        pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return pcm;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

std::vector<std::vector<uint8_t>> splitAdts(const std::vector<uint8_t>& data) {
    std::vector<std::vector<uint8_t>> frames;
    size_t pos = 0;
    while (pos + 7 <= data.size()) {
        // The 13-bit frame length is spread over three bytes: 2 bits, 8 bits and 3 bits. It
        // includes the header. Masked bits 0, then 0x10 and 0x60, give 0 + 128 + 3 = 131.
        const size_t length = (static_cast<size_t>(data[pos + 3] & 3) << 11) |
                              (static_cast<size_t>(data[pos + 4]) << 3) | (data[pos + 5] >> 5);
        // Stops at the first lost sync or cut-off frame and keeps the frames found so far. The
        // lower bound of 7 also keeps a zero length from looping forever.
        if (data[pos] != 0xFF || length < 7 || pos + length > data.size()) break;
        frames.emplace_back(data.begin() + static_cast<long>(pos),
                            data.begin() + static_cast<long>(pos + length));
        pos += length;
    }
    return frames;
}

std::vector<uint8_t> joinFrames(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

std::string corpusDir() {
    const char* dir = std::getenv("AAC_CORPUS_DIR");
    return dir ? dir : "corpus";
}

void putSilentSce(BitWriter& w, int id, int tag) {
    w.put(static_cast<uint32_t>(id), 3);
    w.put(static_cast<uint32_t>(tag), 4);
    w.put(100, 8);  // global_gain
    w.put(0, 1);    // ics_reserved_bit
    w.put(0, 2);    // ONLY_LONG
    w.put(0, 1);    // sine
    // With no bands, no section or scale factor bits follow, so the element ends after the flags,
    // 29 bits in all.
    w.put(0, 6);    // max_sfb
    w.put(0, 1);    // predictor_data_present
    w.put(0, 3);    // pulse, tns, gain control absent
}

void putSilentCpe(BitWriter& w, int tag) {
    w.put(1, 3);
    w.put(static_cast<uint32_t>(tag), 4);
    // The shared window makes the fields up to max_sfb appear once; each channel then has only its
    // gain and three absent-tool flags.
    w.put(1, 1);  // common_window
    w.put(0, 1);
    w.put(0, 2);
    w.put(0, 1);
    w.put(0, 6);
    w.put(0, 1);
    w.put(0, 2);  // ms_mask_present
    for (int c = 0; c < 2; ++c) {
        w.put(100, 8);
        w.put(0, 3);
    }
}

void putEnd(BitWriter& w) {
    // Element id 7 ends the raw block, which must fill whole bytes.
    w.put(7, 3);
    w.align();
}

std::vector<uint8_t> adtsHeader(int profile, int sfIndex, int channelConfig, int payloadBytes,
                                int rawBlocks) {
    BitWriter w;
    w.put(0xFFF, 12);
    w.put(0, 1);  // MPEG-4
    w.put(0, 2);  // layer
    w.put(1, 1);  // protection absent
    w.put(static_cast<uint32_t>(profile), 2);
    w.put(static_cast<uint32_t>(sfIndex), 4);
    w.put(0, 1);
    w.put(static_cast<uint32_t>(channelConfig), 3);
    w.put(0, 4);
    // The length field counts the header too: 100 payload bytes are written as 107. Its 13 bits
    // limit the payload to 8184 bytes.
    w.put(static_cast<uint32_t>(payloadBytes + 7), 13);
    // All ones in the buffer fullness field signals a variable bit rate.
    w.put(0x7FF, 11);
    // Stored as the count minus one, so rawBlocks must be 1 to 4.
    w.put(static_cast<uint32_t>(rawBlocks - 1), 2);
    return w.bytes();
}

std::vector<uint8_t> lcConfig(int sfIndex, int channelConfig) {
    BitWriter w;
    // Object type 2 is AAC LC. The fields fill exactly 16 bits: index 4 with 2 channels gives the
    // bytes 12 10 in hex.
    w.put(2, 5);
    w.put(static_cast<uint32_t>(sfIndex), 4);
    w.put(static_cast<uint32_t>(channelConfig), 4);
    w.put(0, 3);
    return w.bytes();
}

}  // namespace aactest

#include "tools/aacdec/aac_input.h"

#include <cstdio>

#ifdef VEK_AACDEC_MP4
bool openMp4Input(const char* path, AacInput& input, std::string& error);
#endif

namespace {

bool readFile(const char* path, std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool looksLikeMp4(const std::vector<uint8_t>& d) {
    return d.size() >= 8 && d[4] == 'f' && d[5] == 't' && d[6] == 'y' && d[7] == 'p';
}

}  // namespace

void splitAdts(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& units) {
    size_t pos = 0;
    while (pos + 7 <= data.size()) {
        if (data[pos] != 0xFF || (data[pos + 1] & 0xF6) != 0xF0) {
            ++pos;  // resynchronise on the next sync word
            continue;
        }
        const size_t length = (static_cast<size_t>(data[pos + 3] & 3) << 11) |
                              (static_cast<size_t>(data[pos + 4]) << 3) | (data[pos + 5] >> 5);
        if (length < 7 || pos + length > data.size()) break;
        units.emplace_back(data.begin() + static_cast<long>(pos),
                           data.begin() + static_cast<long>(pos + length));
        pos += length;
    }
}

bool openAacInput(const char* path, AacInput& input, std::string& error) {
    std::vector<uint8_t> data;
    if (!readFile(path, data)) {
        error = std::string("cannot read ") + path;
        return false;
    }
    if (looksLikeMp4(data)) {
#ifdef VEK_AACDEC_MP4
        return openMp4Input(path, input, error);
#else
        error = "MP4 input is not available in this build";
        return false;
#endif
    }
    input.kind = AacInput::kAdts;
    splitAdts(data, input.units);
    if (input.units.empty()) {
        error = "no ADTS frame found";
        return false;
    }
    return true;
}

#pragma once
// Input of vek-aacdec: the access units of an ADTS file (each with its header) or of the first
// AAC track of an MP4 file (raw units plus the AudioSpecificConfig).
#include <cstdint>
#include <string>
#include <vector>

struct AacInput {
    enum Kind { kAdts, kRaw } kind = kAdts;
    std::vector<uint8_t> config;  // AudioSpecificConfig for kRaw
    std::vector<std::vector<uint8_t>> units;
};

bool openAacInput(const char* path, AacInput& input, std::string& error);
// Splits an ADTS byte stream into frames; stops at the first damaged header.
void splitAdts(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& units);

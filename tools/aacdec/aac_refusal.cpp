/*
 * Rebuilds the reason for a refused open from the bytes the decoder was given, since the result
 * code tells only the kind of refusal. The code picks the reader: one for an ADTS header, one for
 * an AudioSpecificConfig. Each checks the length first, then tests the fields in a fixed order and
 * reports the first that fails, ending in a general sentence when none does.
 */
#include "tools/aacdec/aac_refusal.h"

#include "player/aac/aac_decoder_api.h"

namespace {

using namespace dulaudiodecoder;

// Sampling-frequency indexes 0 to 11 have rates and band tables; 15 means an explicit rate
// (AudioSpecificConfig only).
constexpr int kRateIndexes = 12;
constexpr int kExplicitRateIndex = 15;
constexpr int kObjectTypeLc = 2;

// An ADTS header can only yield types 1 to 4, so 5 and 29 come from an AudioSpecificConfig.
const char* objectTypeName(int type) {
    switch (type) {
        case 1:
            return "AAC Main";
        case 2:
            return "AAC-LC";
        case 3:
            return "AAC SSR";
        case 4:
            return "AAC LTP";
        case 5:
            return "SBR (HE-AAC)";
        case 29:
            return "PS (HE-AAC v2)";
        default:
            return "not an AAC-LC object type";
    }
}

std::string objectType(int type) {
    return "object type " + std::to_string(type) + " (" + objectTypeName(type) + ")";
}

std::string adtsRefusal(const std::vector<uint8_t>& h, uint64_t offset) {
    const std::string where = "the ADTS header at byte " + std::to_string(offset);
    if (h.size() < 7) return where + " is cut off";
    // Layer is bits 2 and 1 of the second byte. With a third byte of 0x50, the profile is 1
    // (AAC-LC) and the rate index 4.
    const int layer = (h[1] >> 1) & 3;
    const int profile = h[2] >> 6;  // object type - 1
    const int rateIndex = (h[2] >> 2) & 15;
    if (layer != 0) return where + " gives layer " + std::to_string(layer) + " (ADTS has 0)";
    // Index 15 is refused here too, as an ADTS header has no room for an explicit rate.
    if (rateIndex >= kRateIndexes)
        return where + " gives sampling-frequency index " + std::to_string(rateIndex) +
               ", which has no rate";
    if (profile + 1 != kObjectTypeLc)
        return where + " gives " + objectType(profile + 1) + "; only AAC-LC is decoded";
    return where + " was refused";
}

std::string configRefusal(const std::vector<uint8_t>& c) {
    const std::string what = "the AudioSpecificConfig";
    if (c.size() < 2) return what + " is shorter than 2 bytes";
    const int type = c[0] >> 3;
    // The index straddles two bytes: 0x12 0x10 gives type 2 and index (2 << 1) | 0 = 4.
    const int rateIndex = ((c[0] & 7) << 1) | (c[1] >> 7);
    if (type != kObjectTypeLc)
        return what + " gives " + objectType(type) + "; only AAC-LC is decoded";
    if (rateIndex >= kRateIndexes && rateIndex != kExplicitRateIndex)
        return what + " gives sampling-frequency index " + std::to_string(rateIndex) +
               ", which has no rate";
    return what + " was refused (its rate or program configuration)";
}

}  // namespace

std::string aacOpenRefusal(int result, const std::vector<uint8_t>& opening, bool adts,
                           uint64_t offset) {
    switch (result) {
        case kAacApiOutOfMemory:
            return "out of memory";
        case kAacApiHeaderRefused:
            return adtsRefusal(opening, offset);
        case kAacApiConfigRefused:
            return configRefusal(opening);
        case kAacApiBadArguments:
            return adts ? "no ADTS frame to open the stream with"
                        : "no AudioSpecificConfig to open the stream with";
        default:
            return "the decoder could not open the stream";
    }
}

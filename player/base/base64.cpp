/*
 * Converts between bytes and base64 text by packing each group into a 32-bit value, three bytes
 * against four characters. Both directions take the input length as size() less its zero and size
 * out once, before filling it. A refused resize clears out, so no partial result remains.
 */
#include "player/base/base64.h"

namespace ZEL {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// 0 for characters outside the alphabet (and for the pad), as the decoder counts them.
uint8_t sextet(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

}  // namespace

bool base64Encode(const String& in, String& out) {
    // Output is written from the front while these bytes are still being read, so in and out must
    // be separate strings.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    uint64_t n = in.size() ? in.size() - 1 : 0;
    uint64_t groups = (n + 2) / 3;
    // Keeps 4 * groups + 1, the size requested below, from overflowing 64 bits.
    if (groups > (~uint64_t{0} - 1) / 4) return false;
    uint64_t outChars = 4 * groups;
    if (!out.resizeWithTerminator(outChars + 1)) {
        out.clear();
        return false;
    }
    char* o = out.data();
    for (uint64_t g = 0; g < groups; ++g) {
        uint32_t v = 0;
        for (uint64_t k = 0; k < 3; ++k) {
            uint64_t i = g * 3 + k;
            v = (v << 8) | (i < n ? bytes[i] : 0u);
        }
        o[g * 4 + 0] = kAlphabet[(v >> 18) & 63];
        o[g * 4 + 1] = kAlphabet[(v >> 12) & 63];
        o[g * 4 + 2] = kAlphabet[(v >> 6) & 63];
        o[g * 4 + 3] = kAlphabet[v & 63];
    }
    // One leftover byte gives 2 pads, two give 1, and a full last group gives 0 through the outer
    // % 3. The pads overwrite the 'A's that the zero fill produced.
    uint64_t pads = (3 - n % 3) % 3;
    for (uint64_t k = 0; k < pads; ++k) o[outChars - 1 - k] = kPad;
    return true;
}

bool base64Decode(const String& in, String& out) {
    const char* text = in.data();
    uint64_t n = in.size() ? in.size() - 1 : 0;
    uint64_t groups = n / 4;
    uint64_t dataBytes = 3 * groups;
    // Padding shortens the output, but never below nothing (a lone "==" decodes to no bytes).
    for (uint64_t k = 1; k <= 2 && k <= n; ++k) {
        if (text[n - k] == kPad && dataBytes > 0) --dataBytes;
    }
    if (!out.resizeWithTerminator(dataBytes + 1)) {
        out.clear();
        return false;
    }
    char* o = out.data();
    uint64_t written = 0;
    // For "QQ==" dataBytes drops from 3 to 1, v is 0x410000, and only its top byte, 'A', is
    // stored.
    for (uint64_t g = 0; g < groups && written < dataBytes; ++g) {
        uint32_t v = 0;
        for (uint64_t k = 0; k < 4; ++k) v = (v << 6) | sextet(text[g * 4 + k]);
        const uint8_t three[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                  static_cast<uint8_t>(v)};
        for (uint64_t k = 0; k < 3 && written < dataBytes; ++k) {
            o[written++] = static_cast<char>(three[k]);
        }
    }
    return true;
}

}  // namespace ZEL

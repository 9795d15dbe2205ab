#pragma once
// The AAC Huffman codebooks in record form. Each book is a complete prefix code; records are
// sorted by codeword length, then codeword. The decoder does not search these arrays per
// codeword: it builds lookup tables from them once (aac_huffman_decoder.h).

#include <cstdint>

namespace dulaudiodecoder {

// One spectral codeword: `length` bits of `codeword` (right-aligned) decode to `value`.
// Books 1 to 4 carry four values, books 5 to 11 two (the last two are zero). Books 1, 2, 5 and 6
// hold signed values; the others magnitudes, whose signs follow in the bitstream.
struct AacSpectralCode {
    int16_t length;
    uint32_t codeword;
    int16_t value[4];
};

struct AacSpectralBook {
    const AacSpectralCode* codes;
    int count;      // records
    int maxLength;  // bits of the longest codeword
    int dimension;  // values per codeword: 4 or 2
};

// Scale-factor codeword: decodes to `index` 0..120; the scale-factor delta is index - 60.
struct AacScaleFactorCode {
    int16_t length;
    uint32_t codeword;
    int32_t index;
};

// Indexed by codebook number 1..11; entry 0 is empty.
extern const AacSpectralBook kSpectralBooks[12];
extern const AacScaleFactorCode kScaleFactorBook[121];

// Books whose values are magnitudes followed by sign bits.
inline bool isUnsignedBook(int book) {
    return book == 3 || book == 4 || (book >= 7 && book <= 11);
}

}  // namespace dulaudiodecoder

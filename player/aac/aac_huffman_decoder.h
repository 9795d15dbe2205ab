#pragma once
// Table-driven decoding of the AAC Huffman codebooks. The lookup tables are built once per
// process from the record tables (first use, thread-safe) and then only read.
//
// Every book is a complete prefix code, so any bit pattern decodes to some codeword: a search
// can neither run past a table nor fail. Reading past the input is caught by the bit reader.

#include "player/aac/aac_bit_reader.h"
#include "player/aac/aac_huffman_tables.h"

namespace dulaudiodecoder {

// Lookup entry of a spectral book: a leaf carries its codeword length and values, a link the
// offset and index width of its sub-table.
struct AacSpectralEntry {
    uint8_t length;   // leaf: codeword length; link: 0
    uint8_t subBits;  // link: bits indexing the sub-table; leaf: 0
    uint8_t nonZero;  // leaf: values that are not zero (sign bits of unsigned books)
    uint8_t unused;
    int8_t value[4];  // leaf: the values; escapes of book 11 read 16
    int32_t link;     // link: sub-table offset
};

// Bits resolved by the first lookup.
constexpr int kSpectralPrimaryBits = 9;

// The lookup table of spectral book 1..11 (first kSpectralPrimaryBits-bit level, then links).
const AacSpectralEntry* spectralLookup(int book);

// Decodes one spectral codeword with a table from spectralLookup().
inline const AacSpectralEntry& decodeSpectral(AacBitReader& reader, const AacSpectralEntry* table) {
    const uint32_t w = reader.peek32();
    const AacSpectralEntry* e = &table[w >> (32 - kSpectralPrimaryBits)];
    if (e->subBits != 0) e = &table[e->link + ((w << kSpectralPrimaryBits) >> (32 - e->subBits))];
    reader.skip(e->length);
    return *e;
}

// Decodes one spectral codeword of `book` (1..11); returns its record.
const AacSpectralCode& decodeSpectral(AacBitReader& reader, int book);
// Decodes one scale-factor codeword; returns its index 0..120 (delta = index - 60).
int decodeScaleFactor(AacBitReader& reader);

}  // namespace dulaudiodecoder

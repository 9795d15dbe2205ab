#pragma once
// Table-driven decoding of the AAC Huffman codebooks. The lookup tables are built once per
// process from the record tables (first use, thread-safe) and then only read.
//
// Every book is a complete prefix code, so any bit pattern decodes to some codeword: a search
// can neither run past a table nor fail. Reading past the input is caught by the bit reader.

#include "player/aac/aac_bit_reader.h"
#include "player/aac/aac_huffman_tables.h"

namespace dulaudiodecoder {

// Decodes one spectral codeword of `book` (1..11); returns its record.
const AacSpectralCode& decodeSpectral(AacBitReader& reader, int book);
// Decodes one scale-factor codeword; returns its index 0..120 (delta = index - 60).
int decodeScaleFactor(AacBitReader& reader);

}  // namespace dulaudiodecoder

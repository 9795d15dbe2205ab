#pragma once
// Fixed-size complex FFTs of 16, 32, 64, 128 and 512 points for the AAC decoder's fixed-size
// transforms. A transform of 64, 128 or 512 points splits its input into four quarters,
// x[4n], x[4n + 1], x[4n + 2] and x[4n - 1] (the conjugate pair), runs the quarter transforms
// and joins them in one combination pass; 16 and 32 points are unrolled kernels.
// Data are split arrays: real parts in `re`, imaginary parts in `im`, `points` floats each.
// Tables are built once per process on first use and only read afterwards (thread-safe).

#include <cstdint>

namespace dulaudiodecoder {

// Transform sign: kFftForward uses e^{-i2pi nk/M}, kFftInverse e^{+i2pi nk/M}. Neither scales.
enum FixedFftDirection { kFftForward = -1, kFftInverse = 1 };

// True for the sizes the kernels cover: 16, 32, 64, 128 and 512.
bool fixedFftSupports(int points);

// Position in the reordered input of a `points`-point transform that input index i takes
// (identity for 16 and 32 points). -1 for an unsupported size or an index out of range.
int fixedFftReorderedPosition(int points, int i);

// The stored reordering tables of the 64- and 512-point transforms: entry i is the position of
// input index i. 64 and 512 entries.
const uint16_t* fixedFftReorderTable64();
const uint16_t* fixedFftReorderTable512();

// Transform of input already placed at its reordered positions; output in natural order, in
// place. `points` must be supported.
void fixedFftReordered(int points, FixedFftDirection direction, float* re, float* im);

// Transform of natural-order input, in place. Returns false (and leaves the data untouched)
// for an unsupported size.
bool fixedFft(int points, FixedFftDirection direction, float* re, float* im);

}  // namespace dulaudiodecoder

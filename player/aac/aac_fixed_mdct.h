#pragma once
// Fixed-size MDCTs of the AAC decoder, built on the fixed-size FFTs: inverse and forward
// transforms of 2048 and 256 points, and the windowed forward transform that analyses a block
// the way long-term prediction would. They give the results of the general inverse transform
// of the filter bank within float precision. Thread-safe; tables are built once on first use.

namespace dulaudiodecoder {

// Inverse MDCT, n = 2048 or 256: n/2 spectral lines to n samples,
// x[i] = 2/n * sum X[k] cos(2pi/n (i + n0)(k + 1/2)), n0 = (n/2 + 1)/2. `spectrum` is read only.
// Returns false for any other size.
bool fixedInverseMdct(int n, const float* spectrum, float* out);

// Forward MDCT, n = 2048 or 256: n windowed samples to n/2 lines,
// X[k] = 2 * sum x[i] cos(2pi/n (i + n0)(k + 1/2)); the inverse above undoes it by
// overlap-add. Returns false for any other size.
bool fixedForwardMdct(int n, const float* samples, float* spectrum);

// Windows the 2048 samples of one block as the synthesis does for `windowSequence` (0 only
// long, 1 long start, 2 eight short, 3 long stop; shapes 0 sine, 1 KBD: the rising half takes
// `previousShape`, the falling half `windowShape`) and transforms it: 1024 lines, or for eight
// short windows eight runs of 128 lines from the windows at 448 + 128w. Returns false for a
// sequence or shape outside those ranges.
bool fixedWindowedForwardMdct(int windowSequence, int windowShape, int previousShape,
                              const float* samples, float* spectrum);

}  // namespace dulaudiodecoder

#pragma once
// Seeded noise of +1 and -1 values, the raw material of synthesised reverberation tails.
// The generator is the 32-bit Mersenne Twister (MT19937) with its standard initialisation, seeded
// with seed + 12345; each value draws one tempered output w and is +1 when w / 2^32, taken in
// single precision, is above 0.5, else -1. The same seed gives the same sequence on every
// platform. Any thread; no allocation.

namespace vrprocessor {

// Writes `count` values to out; nothing for count <= 0.
void random_sign_sequence(float* out, int count, int seed);

}  // namespace vrprocessor

#pragma once
// The first frame a restarted AAC decoder puts out, faded in. Each frame's sound is the first
// half of its inverse transform added to the second half of the frame before: the two halves
// carry time-domain aliasing of opposite signs that cancels. After a gap the decoder starts
// from nothing, so its first frame keeps its aliasing, w(n)^2 x(n) -/+ w(n) w(N-1-n) x(N-1-n)
// for the window w: up to 1.21 times the sound's peak (+1.6 dB; +0.8 dB seen around lost
// frames). Scaled by ((n + 1/2) / N)^2 it stays within the peak of the frame's own sound for
// sine and KBD windows in any pairing (the product peaks at 0.9998, at the frame's end), keeps
// its length (the sound after it keeps its time), and the frame after it decodes exactly.
// Any thread; no state.

#include <cstdint>

namespace dulaudiodecoder {

// in, out: interleaved int16, frames x channels (may be the same buffer). Every output value's
// magnitude is at most its input's.
void fadeInRestartedFrame(const int16_t* in, int16_t* out, int frames, int channels);

}  // namespace dulaudiodecoder

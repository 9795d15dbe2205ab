#include "player/aac/aac_restart_fade.h"

#include <cmath>

namespace dulaudiodecoder {

void fadeInRestartedFrame(const int16_t* in, int16_t* out, int frames, int channels) {
    if (frames <= 0 || channels <= 0) return;
    for (int f = 0; f < frames; ++f) {
        const double x = (f + 0.5) / frames;
        const double gain = x * x;  // below 1: rounding cannot lift a value past its input
        for (int c = 0; c < channels; ++c) {
            const int i = f * channels + c;
            out[i] = static_cast<int16_t>(std::lround(in[i] * gain));
        }
    }
}

}  // namespace dulaudiodecoder

#include "player/aac/aac_filter_bank.h"

#include <cmath>
#include <cstring>

namespace dulaudiodecoder {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser alphas of the KBD windows: 4 for long and 6 for short windows.
constexpr double kKbdAlphaLong = 4.0;
constexpr double kKbdAlphaShort = 6.0;

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

void buildKbd(float* rise, int n, double alpha) {
    const int half = n / 2;
    double kaiser[1025];
    double total = 0.0;
    for (int i = 0; i <= half; ++i) {
        const double r = (i - half / 2.0) / (half / 2.0);
        kaiser[i] = besselI0(kPi * alpha * std::sqrt(1.0 - r * r));
        total += kaiser[i];
    }
    double running = 0.0;
    for (int i = 0; i < half; ++i) {
        running += kaiser[i];
        rise[i] = static_cast<float>(std::sqrt(running / total));
    }
}

void buildSine(float* rise, int n) {
    const float step = static_cast<float>(kPi / n);
    for (int i = 0; i < n / 2; ++i) rise[i] = static_cast<float>(std::sin((i + 0.5) * step));
}

// Complex FFT of m points with positive exponent, radix 2, on interleaved re/im floats.
struct Fft {
    int m = 0;
    int bitReverse[512];
    float twiddle[512];  // cos, sin of 2pi j/m for j < m/2, interleaved

    void init(int points) {
        m = points;
        int bits = 0;
        while ((1 << bits) < m) ++bits;
        for (int i = 0; i < m; ++i) {
            int r = 0;
            for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
            bitReverse[i] = r;
        }
        for (int j = 0; j < m / 2; ++j) {
            twiddle[2 * j] = static_cast<float>(std::cos(2 * kPi * j / m));
            twiddle[2 * j + 1] = static_cast<float>(std::sin(2 * kPi * j / m));
        }
    }

    void run(float* z) const {
        for (int i = 0; i < m; ++i) {
            const int r = bitReverse[i];
            if (r > i) {
                std::swap(z[2 * i], z[2 * r]);
                std::swap(z[2 * i + 1], z[2 * r + 1]);
            }
        }
        for (int i = 0; i < m; i += 2) {
            const float ar = z[2 * i], ai = z[2 * i + 1];
            const float br = z[2 * i + 2], bi = z[2 * i + 3];
            z[2 * i] = ar + br;
            z[2 * i + 1] = ai + bi;
            z[2 * i + 2] = ar - br;
            z[2 * i + 3] = ai - bi;
        }
        for (int span = 4; span <= m; span <<= 1) {
            const int half = span / 2;
            const int stride = m / span;
            for (int start = 0; start < m; start += span) {
                for (int j = 0; j < half; ++j) {
                    const float wr = twiddle[2 * j * stride];
                    const float wi = twiddle[2 * j * stride + 1];
                    float* a = z + 2 * (start + j);
                    float* b = z + 2 * (start + j + half);
                    const float tr = b[0] * wr - b[1] * wi;
                    const float ti = b[0] * wi + b[1] * wr;
                    b[0] = a[0] - tr;
                    b[1] = a[1] - ti;
                    a[0] += tr;
                    a[1] += ti;
                }
            }
        }
    }
};

struct Tables {
    float sineLong[1024], sineShort[128], kbdLong[1024], kbdShort[128];
    // cos/sin of 2pi(k + 1/8)/n for k < n/4, interleaved.
    float twiddleLong[1024], twiddleShort[128];
    Fft fftLong, fftShort;

    Tables() {
        buildSine(sineLong, 2048);
        buildSine(sineShort, 256);
        buildKbd(kbdLong, 2048, kKbdAlphaLong);
        buildKbd(kbdShort, 256, kKbdAlphaShort);
        buildTwiddle(twiddleLong, 2048);
        buildTwiddle(twiddleShort, 256);
        fftLong.init(512);
        fftShort.init(64);
    }
    static void buildTwiddle(float* t, int n) {
        for (int k = 0; k < n / 4; ++k) {
            const double theta = 2 * kPi * (k + 0.125) / n;
            t[2 * k] = static_cast<float>(std::cos(theta));
            t[2 * k + 1] = static_cast<float>(std::sin(theta));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

const float* windowRise(int shape, bool longWindow) {
    const Tables& t = tables();
    if (longWindow) return shape ? t.kbdLong : t.sineLong;
    return shape ? t.kbdShort : t.sineShort;
}

void inverseMdct(int n, float* spectrum, float* out) {
    const Tables& t = tables();
    const float* tw = n == 2048 ? t.twiddleLong : t.twiddleShort;
    const Fft& fft = n == 2048 ? t.fftLong : t.fftShort;
    const int quarter = n / 4;
    const int half = n / 2;
    float z[1024];
    for (int k = 0; k < quarter; ++k) {
        const float c = tw[2 * k], s = tw[2 * k + 1];
        const float even = spectrum[2 * k];
        const float odd = spectrum[half - 1 - 2 * k];
        z[2 * k] = -even * c - odd * s;
        z[2 * k + 1] = odd * c - even * s;
    }
    fft.run(z);
    const float scale = 2.0f / static_cast<float>(n);
    const int eighth = n / 8;
    for (int k = 0; k < quarter; ++k) {
        const float c = tw[2 * k], s = tw[2 * k + 1];
        const float re = z[2 * k], im = z[2 * k + 1];
        const float m = scale * (re * c - im * s);
        const float f = scale * (im * c + re * s);
        if (k < eighth) {
            out[3 * quarter - 1 - 2 * k] = m;
            out[3 * quarter + 2 * k] = m;
            out[quarter - 1 - 2 * k] = -f;
            out[quarter + 2 * k] = f;
        } else {
            const int j = k - eighth;
            out[3 * quarter - 1 - 2 * k] = m;
            out[2 * j] = -m;
            out[n - 1 - 2 * j] = f;
            out[half + 2 * j] = f;
        }
    }
}

void synthesizeBlock(int windowSequence, int windowShape, int previousShape, float* spectrum,
                     float* overlap, float* out) {
    const float* longPrev = windowRise(previousShape, true);
    const float* longCur = windowRise(windowShape, true);
    const float* shortPrev = windowRise(previousShape, false);
    const float* shortCur = windowRise(windowShape, false);
    float* ov = overlap;

    if (windowSequence == 2) {  // eight short windows
        float z[128];
        float y[128];
        float t[256];
        std::memcpy(out, ov, 448 * sizeof(float));
        std::memcpy(z, ov + 448, 128 * sizeof(float));
        for (int w = 0; w < 8; ++w) {
            inverseMdct(256, spectrum + 128 * w, t);
            const float* rise = w == 0 ? shortPrev : shortCur;
            for (int i = 0; i < 128; ++i) {
                y[i] = t[i] * rise[i] + z[i];
                z[i] = t[128 + i] * shortCur[127 - i];
            }
            if (w < 4) {
                std::memcpy(out + 448 + 128 * w, y, 128 * sizeof(float));
            } else if (w == 4) {
                std::memcpy(out + 960, y, 64 * sizeof(float));
                std::memcpy(ov, y + 64, 64 * sizeof(float));
            } else {
                std::memcpy(ov + 64 + 128 * (w - 5), y, 128 * sizeof(float));
            }
        }
        std::memcpy(ov + 448, z, 128 * sizeof(float));
        std::memset(ov + 576, 0, 448 * sizeof(float));
        return;
    }

    float t[2048];
    inverseMdct(2048, spectrum, t);
    if (windowSequence == 3) {  // long stop
        for (int i = 0; i < 448; ++i) out[i] = ov[i];
        for (int i = 0; i < 128; ++i) out[448 + i] = t[448 + i] * shortPrev[i] + ov[448 + i];
        for (int i = 0; i < 448; ++i) out[576 + i] = t[576 + i] + ov[576 + i];
    } else {
        for (int i = 0; i < 1024; ++i) out[i] = t[i] * longPrev[i] + ov[i];
    }
    if (windowSequence == 1) {  // long start
        for (int i = 0; i < 448; ++i) ov[i] = t[1024 + i];
        for (int i = 0; i < 128; ++i) ov[448 + i] = t[1472 + i] * shortCur[127 - i];
        std::memset(ov + 576, 0, 448 * sizeof(float));
    } else {
        for (int i = 0; i < 1024; ++i) ov[i] = t[1024 + i] * longCur[1023 - i];
    }
}

void interleaveToPcm16(const float* const* blocks, int channels, int length, int16_t* dest) {
    for (int c = 0; c < channels; ++c) {
        const float* src = blocks[c];
        int16_t* d = dest + c;
        for (int j = 0; j < length; ++j) {
            const float x = src[j];
            int16_t v;
            if (x >= 32767.0f) {
                v = 32767;
            } else if (x <= -32768.0f) {
                v = -32768;
            } else if (x == x) {
                v = static_cast<int16_t>(std::lrint(x));  // default rounding: ties to even
            } else {
                v = 0;  // NaN from a hostile stream's absurd gains
            }
            d[static_cast<size_t>(j) * channels] = v;
        }
    }
}

}  // namespace dulaudiodecoder

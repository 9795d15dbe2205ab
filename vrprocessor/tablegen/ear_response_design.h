#pragma once
// Helpers shared by the table generators that turn measured head-related responses into
// stored ear spectra: exact double-precision DFTs, the cut of a response to the taps the
// 1024-point convolution takes, and the low-frequency extension.
// Host-side code only; nothing here is linked into the audio libraries.
#include <mysofa.h>

#include <cstdio>
#include <vector>

namespace vrprocessor::tablegen {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSampleRate = 48000;

// The direct filter convolves a 512-sample block in a 1024-point frame, so a response stays a
// linear convolution only up to 1024 - 512 + 1 taps. The measured responses (558 taps at
// 48 kHz, 11.6 ms) are cut to 512 taps; the last 64 fade out with a half-cosine so the cut adds
// no click. From tap 448 on, the KEMAR responses hold at most 1 % of their energy (-20 dB, the
// worst being contralateral ears low down), and beyond tap 512 nothing above -21 dB of the
// response's peak.
constexpr int kEarTaps = 512;
constexpr int kEarFadeTaps = 64;

struct Spectrum {
    std::vector<double> re, im;
};

// Forward DFT of `in` (length n, zero-extended to `size`) into size/2 + 1 bins.
Spectrum dft(const std::vector<double>& in, int size);

// Inverse of dft() for a real signal: `size` samples, scaled by 1/size.
std::vector<double> inverse_dft(const Spectrum& x, int size);

// Lowest elevation, in degrees, among the measured directions of an opened SOFA file.
double lowest_measured_elevation_deg(const MYSOFA_EASY* easy);

// The first kEarTaps taps of `ir` delayed by `delaySeconds`, the last kEarFadeTaps faded out.
std::vector<double> shape_ear_response(const std::vector<float>& ir, float delaySeconds);

// Spectrum (1024-point transform) of a shaped response, with the magnitude below 190 Hz held at
// its value there (see the definition) and cut back to kEarTaps taps.
Spectrum ear_spectrum(const std::vector<double>& response);

}  // namespace vrprocessor::tablegen

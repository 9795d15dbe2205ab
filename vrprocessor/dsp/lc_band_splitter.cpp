/*
 * Holds a seven-slot ring of spectra per input and forms each low bin's two sub-bins as half of
 * the spectrum three blocks back, minus and plus one correction taken from the spectra around it.
 * Per block, each input's spectrum is first written to its incoming slot, then a single split call
 * advances the position all inputs share. The merge works on the spectrum alone and needs no ring
 * state.
 */
#include "vrprocessor/dsp/lc_band_splitter.h"

#include <cstring>
#include <new>

namespace vrprocessor {
namespace {

// Filter across blocks that splits a bin: taps on the newest spectrum and on those two, four and
// six blocks older, applied to the imaginary part for the real correction and to the real part
// for the imaginary one.
constexpr float kOuterTap = 0.03127314f;
constexpr float kInnerTap = 0.28127313f;
// The split spectrum is the one this many blocks old.
constexpr int kSplitLag = 3;

// The remainder of a negative number is negative in C++, hence the second wrap: position 1, back 3
// gives -2, then 5. A back of -1 means the next slot, so 6 wraps to 0.
int slot(int position, int back) {
    return ((position - back) % kLcSplitRing + kLcSplitRing) % kLcSplitRing;
}

}  // namespace

void lc_band_splitter_free(LcBandSplitter* s) {
    if (!s) return;
    if (s->rings) {
        for (int i = 0; i < s->inputs * kLcSplitRing; ++i) free_spectrum(s->rings[i]);
        delete[] s->rings;
    }
    delete s;
}

int lc_band_splitter_create(LcBandSplitter** out, int inputs, int outputs, int block) {
    *out = nullptr;
    if (inputs < 0 || outputs < 0 || block < kLcSplitBands + 1) return 1;
    auto* s = new (std::nothrow) LcBandSplitter{};
    if (!s) return 1;
    s->inputs = inputs;
    s->outputs = outputs;
    s->block = block;
    const int count = inputs * kLcSplitRing;
    // Zeroed entries matter because a failed allocation frees the whole array, including spectra
    // never reached.
    s->rings = new (std::nothrow) Spectrum[count > 0 ? count : 1]();
    bool ok = s->rings != nullptr;
    for (int i = 0; ok && i < count; ++i) ok = alloc_spectrum(s->rings[i], block + 1);
    if (!ok) {
        lc_band_splitter_free(s);
        return 1;
    }
    *out = s;
    return 0;
}

// Leaves the position alone, so inputs can be filled in any order. The slot holds the spectrum
// seven blocks back after the advance, which the split no longer reads.
Spectrum& lc_band_splitter_incoming(LcBandSplitter* s, int input) {
    return s->rings[input * kLcSplitRing + slot(s->position, -1)];
}

void lc_band_splitter_split(LcBandSplitter* s, Spectrum* out) {
    s->position = slot(s->position, -1);
    const int r = s->position;
    const int b = s->block;
    for (int i = 0; i < s->inputs; ++i) {
        const Spectrum* ring = s->rings + i * kLcSplitRing;
        const Spectrum& old = ring[slot(r, kSplitLag)];
        float* re = out[i].re;
        float* im = out[i].im;
        re[0] = old.re[0];
        im[0] = old.im[0];
        for (int j = 1; j <= kLcSplitBands; ++j) {
            re[2 * j - 1] = re[2 * j] = 0.5f * old.re[j];
            im[2 * j - 1] = im[2 * j] = 0.5f * old.im[j];
        }
        std::memcpy(re + 2 * kLcSplitBands + 1, old.re + kLcSplitBands + 1,
                    sizeof(float) * (b - kLcSplitBands));
        std::memcpy(im + 2 * kLcSplitBands + 1, old.im + kLcSplitBands + 1,
                    sizeof(float) * (b - kLcSplitBands));

        const Spectrum& s0 = ring[r];
        const Spectrum& s2 = ring[slot(r, 2)];
        const Spectrum& s4 = ring[slot(r, 4)];
        const Spectrum& s6 = ring[slot(r, 6)];
        for (int j = 1; j <= kLcSplitBands; ++j) {
            // The taps are antisymmetric about the lag of three, so a bin that stays constant
            // across blocks gets no correction and splits into equal halves.
            const float f = -kOuterTap * s0.im[j] - kInnerTap * s2.im[j] + kInnerTap * s4.im[j] +
                            kOuterTap * s6.im[j];
            const float g = kOuterTap * s0.re[j] + kInnerTap * s2.re[j] - kInnerTap * s4.re[j] -
                            kOuterTap * s6.re[j];
            // Odd bins lower their first sub-bin and raise the second; even bins the reverse.
            const float sign = (j % 2 == 1) ? 1.0f : -1.0f;
            re[2 * j - 1] -= sign * f;
            im[2 * j - 1] -= sign * g;
            re[2 * j] += sign * f;
            im[2 * j] += sign * g;
        }
    }
}

void lc_band_splitter_merge(int block, Spectrum& x) {
    // Ascending order is safe in place, since each write lands at or below the bins just read. The
    // move must follow: it overwrites bins 5 to 8, which this loop still reads.
    for (int j = 0; j < kLcSplitBands; ++j) {
        x.re[j + 1] = x.re[2 * j + 1] + x.re[2 * j + 2];
        x.im[j + 1] = x.im[2 * j + 1] + x.im[2 * j + 2];
    }
    std::memmove(x.re + kLcSplitBands + 1, x.re + 2 * kLcSplitBands + 1,
                 sizeof(float) * (block - kLcSplitBands));
    std::memmove(x.im + kLcSplitBands + 1, x.im + 2 * kLcSplitBands + 1,
                 sizeof(float) * (block - kLcSplitBands));
}

}  // namespace vrprocessor

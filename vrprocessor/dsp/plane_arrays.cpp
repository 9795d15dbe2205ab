/*
 * Builds and releases tables whose entries own separate aligned buffers; the caller's flag is only
 * ever lowered, so one flag can span several calls.
 */
#include "vrprocessor/dsp/plane_arrays.h"

#include <new>

#include "vrprocessor/base/aligned_memory.h"

namespace vrprocessor {

Spectrum* alloc_spectra(int count, int bins, bool& ok) {
    auto* s = new (std::nothrow) Spectrum[count > 0 ? count : 1]();
    if (!s) {
        ok = false;
        return nullptr;
    }
    // Allocation stands left of && so it still runs after an earlier failure.
    for (int c = 0; c < count; ++c) ok = alloc_spectrum(s[c], bins) && ok;
    return s;
}

void free_spectra(Spectrum* s, int count) {
    if (!s) return;
    for (int c = 0; c < count; ++c) free_spectrum(s[c]);
    delete[] s;
}

float** alloc_planes(int count, int length, bool& ok) {
    auto** p = new (std::nothrow) float*[count > 0 ? count : 1]();
    if (!p) {
        ok = false;
        return nullptr;
    }
    for (int c = 0; c < count; ++c) {
        p[c] = aligned_floats(length);
        ok = ok && p[c];
    }
    return p;
}

void free_planes(float** p, int count) {
    if (!p) return;
    // A count above the allocated one reads past the table; a smaller one leaks planes.
    for (int c = 0; c < count; ++c) aligned_free(p[c]);
    delete[] p;
}

}  // namespace vrprocessor

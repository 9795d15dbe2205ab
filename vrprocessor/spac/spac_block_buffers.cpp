/*
 * Allocates and frees, as one unit, the spectra, sample planes and per-band weights that a block
 * works in. Creation either hands over a complete set or frees what it got and returns 1 with the
 * output null. Both paths share the same free function, which relies on the counts kept in the
 * record.
 */
#include "vrprocessor/spac/spac_block_buffers.h"

#include <algorithm>
#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/plane_arrays.h"

namespace vrprocessor {
namespace {

// Both smoothing weights start halfway.
constexpr float kInitialWeight = 0.5f;

}  // namespace

int spac_buffers_create(SpacBlockBuffers** out, int micCount, int directionCount, int fftSize,
                        int hop, int diffuseCount, int bandCount) {
    *out = nullptr;
    if (micCount < 0 || directionCount < 0 || diffuseCount < 0 || bandCount < 0 || fftSize < 2 ||
        hop < 1)
        return 1;
    auto* b = new (std::nothrow) SpacBlockBuffers;
    if (!b) return 1;
    // The counts are stored before any allocation because spac_buffers_free passes them to the
    // free helpers, also when creation fails halfway.
    b->micCount = micCount;
    b->directionCount = directionCount;
    b->diffuseCount = diffuseCount;
    b->bandCount = bandCount;
    b->bins = fftSize / 2 + 1;
    b->hop = hop;
    bool ok = true;
    b->micSpectra = alloc_spectra(micCount, b->bins, ok);
    b->directionSpectra = alloc_spectra(directionCount, b->bins, ok);
    b->diffuseSpectra = alloc_spectra(diffuseCount, b->bins, ok);
    b->directionPlanes = alloc_planes(directionCount, hop, ok);
    b->diffusePlanes = alloc_planes(diffuseCount, hop, ok);
    // Asking for at least one float keeps a zero-band set from making an empty request, whose
    // result the null check below might take for a failure.
    b->newWeight = aligned_floats(std::max(bandCount, 1));
    b->oldWeight = aligned_floats(std::max(bandCount, 1));
    b->left = aligned_floats(hop);
    b->right = aligned_floats(hop);
    ok = ok && b->newWeight && b->oldWeight && b->left && b->right;
    if (!ok) {
        spac_buffers_free(b);
        return 1;
    }
    // The two weights of a band start with a sum of 0.5 + 0.5 = 1.
    std::fill_n(b->newWeight, bandCount, kInitialWeight);
    std::fill_n(b->oldWeight, bandCount, kInitialWeight);
    *out = b;
    return 0;
}

void spac_buffers_free(SpacBlockBuffers* b) {
    if (!b) return;
    free_spectra(b->micSpectra, b->micCount);
    free_spectra(b->directionSpectra, b->directionCount);
    free_spectra(b->diffuseSpectra, b->diffuseCount);
    free_planes(b->directionPlanes, b->directionCount);
    free_planes(b->diffusePlanes, b->diffuseCount);
    aligned_free(b->newWeight);
    aligned_free(b->oldWeight);
    aligned_free(b->left);
    aligned_free(b->right);
    delete b;
}

}  // namespace vrprocessor

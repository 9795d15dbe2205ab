/*
 * Allocates and releases the renderer's working memory as one unit. Creation is all or nothing:
 * the allocations are attempted, tested together, and on failure handed to the same free function
 * that ends a normal life. The caller therefore sees either a complete set or null.
 */
#include "vrprocessor/processors/binaural/binaural_buffers.h"

#include <new>

#include "vrprocessor/base/aligned_memory.h"
#include "vrprocessor/dsp/plane_arrays.h"

namespace vrprocessor {

int binaural_buffers_create(BinauralBuffers** out, int inputs, int directions, int frame, int hop,
                            int speakers) {
    *out = nullptr;
    if (inputs < 0 || directions < 0 || speakers < 0 || frame < 2 || hop < 1) return 1;
    auto* b = new (std::nothrow) BinauralBuffers{};
    if (!b) return 1;
    // The counts are stored before anything is allocated because the free function needs them to
    // walk the arrays, also after a creation that failed halfway.
    b->inputCount = inputs;
    b->directionCount = directions;
    b->speakerCount = speakers;
    b->bins = frame / 2 + 1;
    b->hop = hop;
    bool ok = true;
    b->inputSpectra = alloc_spectra(inputs, b->bins, ok);
    b->directionSpectra = alloc_spectra(directions, b->bins, ok);
    b->speakerSpectra = alloc_spectra(speakers, b->bins, ok);
    b->speakerSignals = alloc_planes(speakers, hop, ok);
    // A count of 0 still gets one element, so the pointers refer to real storage.
    const int n = inputs > 0 ? inputs : 1;
    b->distanceMode = new (std::nothrow) uint8_t[n]();
    b->directGain = new (std::nothrow) float[n]();
    b->diffuseGain = new (std::nothrow) float[n]();
    b->left = aligned_floats(hop);
    b->right = aligned_floats(hop);
    b->directLeft = aligned_floats(hop);
    b->directRight = aligned_floats(hop);
    // These entries get no bins of their own. The renderer copies entries of directionSpectra into
    // them, which share the same bins.
    b->heldSpectra = new (std::nothrow) Spectrum[directions > 0 ? directions : 1]();
    b->heldDirection = new (std::nothrow) int32_t[directions > 0 ? directions : 1]();
    // The silent spectrum is allocated last, and only if the rest succeeded; otherwise it stays
    // zeroed from the struct's initialisation.
    ok = ok && b->distanceMode && b->directGain && b->diffuseGain && b->left && b->right &&
         b->directLeft && b->directRight && b->heldSpectra && b->heldDirection &&
         alloc_spectrum(b->silence, b->bins);
    if (!ok) {
        binaural_buffers_free(b);
        return 1;
    }
    *out = b;
    return 0;
}

void binaural_buffers_free(BinauralBuffers* b) {
    if (!b) return;
    free_spectra(b->inputSpectra, b->inputCount);
    free_spectra(b->directionSpectra, b->directionCount);
    free_spectra(b->speakerSpectra, b->speakerCount);
    free_planes(b->speakerSignals, b->speakerCount);
    delete[] b->distanceMode;
    delete[] b->directGain;
    delete[] b->diffuseGain;
    aligned_free(b->left);
    aligned_free(b->right);
    aligned_free(b->directLeft);
    aligned_free(b->directRight);
    free_spectrum(b->silence);
    // Only the array goes: the bins its entries point to belonged to directionSpectra and are
    // already released.
    delete[] b->heldSpectra;
    delete[] b->heldDirection;
    delete b;
}

}  // namespace vrprocessor

#pragma once
// Arrays of aligned spectra and time planes, as the renderers' block buffers hold them. Each
// array is made whole or reported failed: on failure `ok` turns false and whatever was made is
// still reachable from the returned pointer, so the matching free releases it.
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

// count spectra of `bins` zeroed floats per part; a count of 0 gives a one-entry array of nulls.
Spectrum* alloc_spectra(int count, int bins, bool& ok);
void free_spectra(Spectrum* spectra, int count);
// count planes of `length` zeroed floats; a count of 0 gives a one-entry array of nulls.
float** alloc_planes(int count, int length, bool& ok);
void free_planes(float** planes, int count);

}  // namespace vrprocessor

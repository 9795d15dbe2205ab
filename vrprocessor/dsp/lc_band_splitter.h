#pragma once
// Low-band split of the low-complexity filterbank (lc_filterbank.h): the four lowest bins above
// DC of each analysis spectrum are each split into two sub-bins by a short filter across blocks,
// for a finer resolution at low frequencies. The split spectrum (B + 5 bins) is that of three
// blocks earlier; bins from 5 on move up by four. The merge adds each pair of sub-bins back and
// moves the rest down, so a merge right after a split returns the spectrum of three blocks
// earlier exactly (the filter terms cancel in each pair's sum).
//
// Part of the filterbank: same thread, no allocation after creation.
#include "vrprocessor/dsp/stft.h"

namespace vrprocessor {

constexpr int kLcSplitBands = 4;
constexpr int kLcSplitRing = 7;
// Sub-bins added by the split: each of bins 1 .. 4 becomes two.
constexpr int kLcSplitExtraBins = kLcSplitBands;

struct LcBandSplitter {
    int inputs;
    int outputs;
    int block;        // B
    Spectrum* rings;  // inputs x 7: the last seven analysis spectra (B + 1 bins), zero at creation
    int position;     // ring slot of the newest spectrum
};

// Returns 0, or 1 with *out null when memory runs out or a count is negative.
int lc_band_splitter_create(LcBandSplitter** out, int inputs, int outputs, int block);
void lc_band_splitter_free(LcBandSplitter* s);

// The ring slot that takes an input's next spectrum (B + 1 bins): the analysis transforms into it.
Spectrum& lc_band_splitter_incoming(LcBandSplitter* s, int input);
// After every input's new spectrum is in its slot: advances the ring and writes each input's
// split spectrum (B + 5 bins) to out[input].
void lc_band_splitter_split(LcBandSplitter* s, Spectrum* out);
// Merges one spectrum of B + 5 bins in place back to B + 1 bins.
void lc_band_splitter_merge(int block, Spectrum& spectrum);

}  // namespace vrprocessor

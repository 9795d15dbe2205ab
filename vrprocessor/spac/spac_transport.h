#pragma once
// Two-channel transport downmix of the spatial-capture analysis: two fixed microphones of the
// array, each band scaled so that the pair carries the energy two average microphones would,
// at most x2. Reads the band energies the analysis of the same block wrote; keeps nothing
// between blocks. Processing thread; allocates nothing per block.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct SpacArrayModel;
struct SourceDirections;
struct Spectrum;

struct SpacTransportMix {
    int32_t micTotal = 0;               // microphones whose energy is averaged
    int32_t micA = 0;                   // microphone of transport channel 0
    int32_t micB = 0;                   // microphone of transport channel 1
    int32_t bandCount = 0;              // 32
    std::vector<int32_t> bandFirstBin;  // bandCount
    std::vector<int32_t> bandLastBin;   // bandCount
};

// The analysis processor passes (model, 32, input count, 0, 6). Returns 0, or -1 with *out
// untouched for a null model, a band count outside the model's, a microphone total outside
// 1..the model's count or a transport microphone outside it, or when memory runs out.
int spac_transport_create(SpacTransportMix** out, const SpacArrayModel* model, int bandCount,
                          int micTotal, int micA, int micB);
// Writes the two transport spectra (bins of the model's bands) from the microphone spectra and
// the energies in `meta` (energy and channelEnergy, one entry per band).
void spac_transport_process(const SpacTransportMix* mix, const SourceDirections* meta,
                            const Spectrum* micSpectra, Spectrum* transportSpectra);
// Null is ignored.
void spac_transport_free(SpacTransportMix* mix);

}  // namespace vrprocessor
